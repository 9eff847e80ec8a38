/*
 * Answers the program's questions and messages, either through a modal dialog or, when unattended,
 * at once with a fixed answer that is written out with the text.
 */
#include "console/MessageBoxPrompt.h"

#include <QMessageBox>

#include <cstdio>

namespace zax {

MessageBoxPrompt::MessageBoxPrompt(bool unattended, bool overrideClaim, std::function<void(const QString &)> logLine,
                                   QWidget *parent)
    : unattended_(unattended), overrideClaim_(overrideClaim), logLine_(std::move(logLine)), parent_(parent)
{}

void MessageBoxPrompt::report(const QString &title, const QString &text, const QString &answer)
{
    // Each CR LF pair becomes a space, so a text broken that way still makes one log line.
    const QString line = QStringLiteral("MSG: ") + title + QStringLiteral(": ") +
                         QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                         QStringLiteral(" (answered ") + answer + QStringLiteral(")");
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    // Calling an empty std::function would throw, so a missing log is skipped.
    if (logLine_)
        logLine_(line);
}

Prompt::Answer MessageBoxPrompt::askYesNo(const QString &title, const QString &text)
{
    if (unattended_) {
        report(title, text, overrideClaim_ ? QStringLiteral("Yes") : QStringLiteral("No"));
        // The flag answers whatever question arrives, as the text is not looked at: a further
        // question added to the program would get the same Yes.
        return overrideClaim_ ? Answer::Yes : Answer::No;
    }
    // No is the default button, and any result other than Yes counts as No.
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
                   QMessageBox::Yes
               ? Answer::Yes
               : Answer::No;
}

void MessageBoxPrompt::inform(const QString &title, const QString &text)
{
    if (unattended_) {
        report(title, text, QStringLiteral("OK"));
        return;
    }
    QMessageBox::information(parent_, title, text);
}

} // namespace zax
