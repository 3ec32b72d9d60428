/*
 * Turns a text of folders separated by semicolons into table rows and back. The caller fills the
 * table with setPaths(), runs the dialog and reads paths() afterwards; the table is the only store
 * in between. The plus and minus buttons change rows at the selection, while OK and Cancel only
 * set the dialog's result, so the caller has to check that result before using paths().
 */
#include "CPathListEditer.h"

#include "KitSkin.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QToolButton>

CPathListEditer::CPathListEditer(QWidget* parent) : QDialog(parent), ui(std::make_unique<Form>())
{
    setupForm();
}

CPathListEditer::~CPathListEditer() = default;

// The dialog owns the widgets as their Qt parent; Form merely holds pointers to them, so
// destroying it deletes no widget.
void CPathListEditer::setupForm()
{
    setObjectName(QStringLiteral("CPathListEditer"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CPathListEditer"));
    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->gridLayout->setSpacing(6);
    ui->gridLayout->setContentsMargins(11, 11, 11, 11);

    ui->m_pathList = new QTableWidget(this);
    ui->m_pathList->setObjectName(QStringLiteral("m_pathList"));
    ui->m_pathList->setColumnCount(1);
    ui->m_pathList->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Paths")));
    ui->m_pathList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->m_pathList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->m_pathList->horizontalHeader()->setVisible(false);
    ui->m_pathList->verticalHeader()->setVisible(false);
    ui->m_pathList->horizontalHeader()->setStretchLastSection(true);
    ui->m_pathList->verticalHeader()->setDefaultSectionSize(16);
    ui->gridLayout->addWidget(ui->m_pathList, 0, 0, 1, 5);

    ui->m_btnPlus = new QToolButton(this);
    ui->m_btnPlus->setObjectName(QStringLiteral("m_btnPlus"));
    ui->m_btnPlus->setMinimumSize(24, 24);
    ui->m_btnPlus->setIcon(QIcon(KitSkin::iconPath(QStringLiteral("MainWnd"), QStringLiteral("zoomin"))));
    ui->gridLayout->addWidget(ui->m_btnPlus, 1, 0);

    ui->m_btnDiv = new QToolButton(this);
    ui->m_btnDiv->setObjectName(QStringLiteral("m_btnDiv"));
    ui->m_btnDiv->setMinimumSize(24, 24);
    ui->m_btnDiv->setIcon(QIcon(KitSkin::iconPath(QStringLiteral("MainWnd"), QStringLiteral("zoomout"))));
    ui->gridLayout->addWidget(ui->m_btnDiv, 1, 1);

    ui->line = new QFrame(this);
    ui->line->setObjectName(QStringLiteral("line"));
    ui->line->setFrameShape(QFrame::HLine);
    ui->line->setFrameShadow(QFrame::Sunken);
    ui->gridLayout->addWidget(ui->line, 2, 0, 1, 5);

    // Text keys like every other dialog, so that the buttons follow the chosen language.
    ui->m_btnOK = new QToolButton(this);
    ui->m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    ui->m_btnOK->setText(KitSkin::text(QStringLiteral("Sys.OK")));
    ui->gridLayout->addWidget(ui->m_btnOK, 3, 3);

    ui->m_btnCancle = new QToolButton(this);
    ui->m_btnCancle->setObjectName(QStringLiteral("m_btnCancle"));
    ui->m_btnCancle->setText(KitSkin::text(QStringLiteral("Sys.Cancel")));
    ui->gridLayout->addWidget(ui->m_btnCancle, 3, 4);

    // Connects the slots by matching on_<object name>_clicked to the children's object names. It
    // runs last because it finds only children that already exist and are named; renaming a button
    // or its slot alone silently breaks the link.
    QMetaObject::connectSlotsByName(this);
}

// Replaces the whole list. Empty parts make no row, so "C:/a;;D:/b;" gives two rows, and an empty
// text gives none.
void CPathListEditer::setPaths(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ui->m_pathList->clearContents();
    ui->m_pathList->setColumnCount(1);
    ui->m_pathList->setRowCount(parts.size());
    for (int row = 0; row < parts.size(); ++row)
        ui->m_pathList->setItem(row, 0, new QTableWidgetItem(parts.at(row)));
}

// Writes the rows from top to bottom, each with a closing semicolon, the last one too: rows C:/a
// and D:/b give "C:/a;D:/b;". An empty table gives an empty text.
QString CPathListEditer::paths() const
{
    QString out;
    for (int row = 0; row < ui->m_pathList->rowCount(); ++row)
    {
        // A cell may have no item, and the operator can clear a cell by editing it; both are left
        // out.
        const QTableWidgetItem* item = ui->m_pathList->item(row, 0);
        if (item && !item->text().isEmpty())
            out += item->text() + QLatin1Char(';');
    }
    return out;
}

QString CPathListEditer::chooseFolder()
{
    return QFileDialog::getExistingDirectory(this, KitSkin::text(QStringLiteral("Preview Directory")),
                                             QDir::currentPath(), QFileDialog::ShowDirsOnly);
}

// The row of the selection, or -1 without one. Single selection in a one-column table means the
// first item is enough.
static int selectedRow(const QTableWidget* table)
{
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}

void CPathListEditer::on_m_btnPlus_clicked()
{
    const QString folder = chooseFolder();
    if (folder.isEmpty())
        return;
    // The new folder goes in at the selected row and pushes that row down; without a selection it
    // goes to the top, which also works in an empty table. Duplicates are not looked for.
    int row = selectedRow(ui->m_pathList);
    if (row < 0)
        row = 0;
    // insertRow() makes a row without an item, so the cell needs one of its own.
    ui->m_pathList->insertRow(row);
    ui->m_pathList->setItem(row, 0, new QTableWidgetItem(folder));
}

void CPathListEditer::on_m_btnDiv_clicked()
{
    const int row = selectedRow(ui->m_pathList);
    if (row >= 0)
        ui->m_pathList->removeRow(row);
}

void CPathListEditer::on_m_btnOK_clicked()
{
    accept();
}

void CPathListEditer::on_m_btnCancle_clicked()
{
    reject();
}
