#pragma once
// A small dialog that edits a list of folders kept in one text, each folder followed by ";".

#include <QDialog>
#include <memory>

class QFrame;
class QGridLayout;
class QTableWidget;
class QToolButton;

class CPathListEditer : public QDialog
{
    Q_OBJECT
public:
    explicit CPathListEditer(QWidget* parent = nullptr);
    ~CPathListEditer() override;

    void setPaths(const QString& text);
    QString paths() const;

public slots:
    void on_m_btnPlus_clicked();
    void on_m_btnDiv_clicked();
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();

protected:
    // Asks the operator for a folder; empty when cancelled.
    virtual QString chooseFolder();

private:
    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QTableWidget* m_pathList = nullptr;
        QToolButton* m_btnPlus = nullptr;
        QToolButton* m_btnDiv = nullptr;
        QFrame* line = nullptr;
        QToolButton* m_btnOK = nullptr;
        QToolButton* m_btnCancle = nullptr;
    };
    void setupForm();

    std::unique_ptr<Form> ui;
};
