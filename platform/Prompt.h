#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zax {

// The message boxes of the system: a message box in the program, scripted answers in tests.
class Prompt {
public:
    enum class Answer { Yes, No, Ok };
    virtual ~Prompt() = default;
    // A Yes/No question.
    virtual Answer askYesNo(const QString &title, const QString &text) = 0;
    // A box with an OK button only.
    virtual void inform(const QString &title, const QString &text) = 0;
};

// Answers from a script, in order; records every text it was shown. With the script used
// up it answers No.
class ScriptedPrompt final : public Prompt {
public:
    explicit ScriptedPrompt(QList<Answer> answers = {}) : answers_(std::move(answers)) {}
    Answer askYesNo(const QString &title, const QString &text) override
    {
        shown_.append(title + QStringLiteral(": ") + text);
        return answers_.isEmpty() ? Answer::No : answers_.takeFirst();
    }
    void inform(const QString &title, const QString &text) override
    {
        shown_.append(title + QStringLiteral(": ") + text);
    }
    const QStringList &shown() const { return shown_; }
    void addAnswer(Answer a) { answers_.append(a); }

private:
    QList<Answer> answers_;
    QStringList shown_;
};

} // namespace zax
