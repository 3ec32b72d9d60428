// Every box the client asks for while an AskedBoxes lives, through the pages' one seam for questions:
// each answered with OK (1), or with the answer given for its text key; whether one was asked off the
// interface thread. With a key start, only the boxes whose text key begins with it are kept.
#pragma once

#include "ui/mainwindow/UiSeams.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <utility>

class AskedBoxes
{
public:
    struct Options
    {
        QString keyStart;          // only these are kept; every box is answered
        QHash<QString, int> answers; // by text key; any other box is answered with OK
    };

    AskedBoxes() : AskedBoxes(Options{}) {}
    explicit AskedBoxes(Options options)
    {
        UiSeams::SetAskHook(
            [this, options = std::move(options)](const UiSeams::Question& question)
            {
                m_offGuiThread |= QThread::currentThread() != qApp->thread();
                if (question.textKey.startsWith(options.keyStart))
                    m_asked << question;
                return options.answers.value(question.textKey, 1);
            });
    }
    ~AskedBoxes() { UiSeams::ResetHooks(); }
    AskedBoxes(const AskedBoxes&) = delete;
    AskedBoxes& operator=(const AskedBoxes&) = delete;

    const QList<UiSeams::Question>& Asked() const { return m_asked; }
    bool OffGuiThread() const { return m_offGuiThread; }

    QList<UiSeams::Question> WithKey(const QString& key) const
    {
        QList<UiSeams::Question> found;
        for (const UiSeams::Question& question : m_asked)
        {
            if (question.textKey == key)
                found << question;
        }
        return found;
    }

    QStringList Keys() const
    {
        QStringList keys;
        for (const UiSeams::Question& question : m_asked)
            keys << question.textKey;
        return keys;
    }

private:
    QList<UiSeams::Question> m_asked;
    bool m_offGuiThread = false;
};
