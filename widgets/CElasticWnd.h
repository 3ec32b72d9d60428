#pragma once
// A collapsible section: one title widget above one content widget; a left click on the title shows
// or hides the content. Pages stack several in a column.

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

class CElasticWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CElasticWnd(QWidget* parent = nullptr);
    ~CElasticWnd() override;

    // The previous title or content, if any, is destroyed.
    void setTitleWidget(QWidget* title, bool sectionTitle = true);
    void setContentWidget(QWidget* content);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setCollapsible(bool collapsible) { m_keepOpen = !collapsible; }
    void setAlwaysExpanded(bool always);
    bool isAlwaysExpanded() const { return m_alwaysExpanded; }
    void setSpacing(int spacing);
    void setMargin(int margin);

    // The height the section needs with its content shown, measured as its layout measures its
    // widgets, whether the content is shown now or not.
    int openMinimumHeight() const;

    QWidget* titleWidget() const { return m_title; }
    QWidget* contentWidget() const { return m_content; }

signals:
    void expanded(QWidget* section);
    void sig_activeWidget();

public slots:
    bool isExpanding(bool show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_title;   // owned
    QPointer<QWidget> m_content; // owned
    bool m_expanded = false;
    bool m_keepOpen = false;
    bool m_alwaysExpanded = false;
    bool m_sectionTitle = false;
};
