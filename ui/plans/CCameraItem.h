// One entry of the storage plan's camera list: a camera picture, the entry text and a small close
// button that takes the entry out of its list.
#pragma once

#include "widgets/CNameLabel.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CCameraItem : public QWidget
{
    Q_OBJECT

public:
    CCameraItem(QListWidgetItem* item, QListWidget* list);

    void SetName(const QString& text);
    QListWidgetItem* ListItem() const { return m_item; }

    QLabel* label = nullptr;
    CNameLabel* name = nullptr;
    QPushButton* closeBtn = nullptr;

signals:
    void removeItem(QListWidgetItem* item);
    void removeItem(CCameraItem* item);

public slots:
    void on_closeBtn_clicked();

private:
    QListWidget* m_list = nullptr;     // not owned
    QListWidgetItem* m_item = nullptr; // not owned
};
