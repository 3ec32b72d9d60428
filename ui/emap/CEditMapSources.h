// The small dialog in which the operator adds a picture to the map library: the picture file, a
// name and a description. Its OK copies the picture into the maps folder of the user and hands
// the copy's file name back to the editor page.
#pragma once

#include <QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class CEditMapSources : public QDialog
{
    Q_OBJECT

public:
    explicit CEditMapSources(QWidget* parent = nullptr);

    // After a successful OK: the copy's file name in the maps folder, the name and description.
    QString path;
    QString name;
    QString description;

    // Form members.
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* filepath = nullptr;
    QPushButton* browse = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* mapName = nullptr;
    QLabel* label_3 = nullptr;
    QTextEdit* m_description = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // The file name under which the picture lands in the folder: its own name, or, when another
    // picture already has that name there, the first free "<base>_<n>.<suffix>". Empty when the
    // picture cannot be read. Identical content reuses the existing file.
    static QString TargetName(const QString& source, const QString& folder);

public slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();
};
