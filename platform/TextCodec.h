#pragma once

#include <QByteArray>
#include <QString>

// The hub link carries single-byte text of the windows-1252 code page. Bytes stay bytes
// on the wire; these convert where a text is shown or stored.
namespace zax::textcodec {

QString decodeAnsi(const QByteArray &bytes);
// Characters without a windows-1252 code become '?'.
QByteArray encodeAnsi(const QString &text);

} // namespace zax::textcodec
