#pragma once

#include "platform/Prompt.h"

#include <functional>

class QWidget;

namespace zax {

// The program's message boxes. With a display they are QMessageBox dialogs. Unattended (no
// display, the offscreen platform) no box is shown: the text goes to the log and to
// standard error and is answered at once with the box's default, OK for a message and No
// for a question, so that no service ever waits on a box nobody sees.
//
// The switch's one question asks whether to override its device row's claim, which a crash
// leaves behind. `overrideClaim` ([Instance] OverrideClaim) answers it Yes when unattended,
// so that a service manager can bring a crashed switch back; with a display the operator
// still answers.
class MessageBoxPrompt final : public Prompt {
public:
    // `logLine` takes each text shown unattended (the switch log); may be empty.
    MessageBoxPrompt(bool unattended, bool overrideClaim = false, std::function<void(const QString &)> logLine = {},
                     QWidget *parent = nullptr);

    Answer askYesNo(const QString &title, const QString &text) override;
    void inform(const QString &title, const QString &text) override;
    bool unattended() const { return unattended_; }

private:
    void report(const QString &title, const QString &text, const QString &answer);

    bool unattended_;
    bool overrideClaim_;
    std::function<void(const QString &)> logLine_;
    QWidget *parent_;
};

} // namespace zax
