// The one confirmation and warning box of the program: a message, an optional warning picture,
// OK and (for a question) Cancel. Callers look their texts up themselves and test the result
// for 1.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

class TipsDlg : public CTitleDialog
{
    Q_OBJECT

public:
    enum IconKind
    {
        IconWarning = 0,     // 0, 1 and 2 all show MainWnd/Warning_tip
        IconInformation = 3, // MainWnd/Info_tip: a notice that something went well
        IconNone = -1,
    };

    explicit TipsDlg(QWidget* parent = nullptr);

    // Shows text modally; an empty title keeps the title bar's text. 1 after OK, 0 after Cancel
    // or the title bar's close button.
    int ShowMessage(const QString& text, const QString& title, bool hideCancel, int icon);
    // Sets the box up as ShowMessage does, without running it.
    void Prepare(const QString& text, const QString& title, bool hideCancel, int icon);

    QWidget* m_widget = nullptr;
    QLabel* m_Tips = nullptr;
    // Holds m_Tips: a text longer than its place makes the box taller, up to a bound, and scrolls
    // past it, so that every line of it can be read.
    QScrollArea* m_tipsArea = nullptr;
    QLabel* m_lbPic = nullptr;
    QToolButton* m_OKBtn = nullptr;
    QToolButton* m_CancelBtn = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    // Sizes the text's place and the box to the text set.
    void FitText();

    QWidget* m_buttons = nullptr; // holds m_OKBtn and m_CancelBtn below the text
};

// One-line helper for the common case: a warning with OK only, titled "System.Prompt".
void ShowPromptTip(const QString& textKey);
