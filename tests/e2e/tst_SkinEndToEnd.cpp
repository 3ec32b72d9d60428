// One skin for every page: the client with every page registered walks each page (and each
// section a page's tool boxes and tab widgets offer) at the window's own size and maximised, and
// looks at every widget that shows text. Its text colour must stand out from what is painted
// behind it, and a label, button, field or table head must show its whole text or mark the cut
// with an ellipsis. The frame of every check box and the arrows of every drop-down list and spin
// box must stand out as text does. With VISTREL_SKIN_SHOTS set to a folder, a picture of each step
// is kept there.
#include "E2eClient.h"

#include "app/AllPages.h"
#include "tests/common/ColourContrast.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/settings/CPersonnelManagePage.h"
#include "widgets/CMyCtrlList.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyToolBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QStyleOption>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <cmath>

using namespace colourcontrast;

namespace
{
constexpr double kMinContrast = 3.0;         // enabled text against its background
constexpr double kMinDisabledContrast = 2.0; // disabled text is meant to be quieter, not unreadable
const QChar kEllipsis(0x2026);
constexpr int kFrontRecorder = 10; // the demo's "Front Recorder", 4 channels

QString Plain(const QString& text)
{
    if (Qt::mightBeRichText(text))
    {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

int Widest(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
    {
        widest = qMax(widest, fm.horizontalAdvance(line));
    }
    return widest;
}

QString Name(const QWidget* w)
{
    return QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The text a widget shows and the room it has for it; empty text: nothing to look at.
struct Shown
{
    QString text;
    int need = 0;
    int room = 0;
};

Shown TextOf(const QWidget* w)
{
    Shown s;
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w))
    {
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        {
            s.text = Plain(label->text()); // rich text lays itself out: colour only
            return s;
        }
        s.text = label->text();
        const int margins = 2 * label->margin() + qMax(label->indent(), 0);
        s.room = label->contentsRect().width() - margins;
        s.need = label->wordWrap() ? 0 : Widest(fm, s.text);
        if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 2)
        {
            s.need = 1; // wrapped lines fall below the label's bottom
            s.room = 0;
        }
        return s;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
    {
        if (const auto* tool = qobject_cast<const QToolButton*>(w);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        {
            return s;
        }
        s.text = button->text().remove(QLatin1Char('&'));
        int extra = 6;
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        {
            extra = 22; // the indicator and its spacing
        }
        else if (!button->icon().isNull())
        {
            extra += button->iconSize().width();
        }
        s.need = Widest(fm, s.text) + extra;
        s.room = button->width();
        return s;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
    {
        s.text = edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
        s.need = fm.horizontalAdvance(s.text) + 10;
        s.room = edit->width();
        return s;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
    {
        s.text = combo->currentText();
        s.need = fm.horizontalAdvance(s.text) + 28;
        s.room = combo->width();
        return s;
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
    {
        s.text = spin->text();
        s.need = fm.horizontalAdvance(s.text) + 30; // the skin's padding and the arrows
        s.room = spin->width();
        return s;
    }
    return s;
}
} // namespace

class SkinEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    QStringList m_faults;
    QString m_shots;
    int m_step = 0;

    void Settle()
    {
        for (int i = 0; i < 5; ++i)
        {
            QCoreApplication::processEvents();
        }
    }

    // Looks at every visible widget of the window that shows text.
    void Inspect(const QString& where) { Inspect(where, m_client.Main()); }
    void Inspect(const QString& where, QWidget* main)
    {
        Settle();
        const QImage picture = main->grab().toImage();
        if (!m_shots.isEmpty())
        {
            picture.save(QStringLiteral("%1/%2_%3.png")
                             .arg(m_shots)
                             .arg(++m_step, 2, 10, QLatin1Char('0'))
                             .arg(QString(where).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                         QStringLiteral("_"))));
        }
        for (QWidget* w : main->findChildren<QWidget*>())
        {
            if (!w->isVisible() || w->visibleRegion().isEmpty() || w->width() < 4 || w->height() < 4)
            {
                continue;
            }
            // The field inside a spin box or combo box is judged with its owner.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                qobject_cast<QComboBox*>(w->parentWidget()))
            {
                continue;
            }
            if (auto* header = qobject_cast<QHeaderView*>(w))
            {
                InspectHeader(where, header);
                continue;
            }
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
            {
                InspectItems(where, view, picture, main);
            }
            InspectMarks(where, w, picture, main);
            const Shown shown = TextOf(w);
            if (shown.text.trimmed().isEmpty())
            {
                continue;
            }
            const QString what = QStringLiteral("%1: %2 \"%3\"").arg(where, Name(w), shown.text.left(40));
            const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
            const QColor text = w->palette().color(group, w->foregroundRole());
            const QRect place(w->mapTo(main, QPoint(0, 0)), w->size());
            const QColor back = Dominant(picture, place, 2);
            const double contrast = Contrast(text, back);
            if (contrast < (w->isEnabled() ? kMinContrast : kMinDisabledContrast))
            {
                m_faults << QStringLiteral("%1 text %2 on %3 (contrast %4)")
                                .arg(what, text.name(), back.name())
                                .arg(contrast, 0, 'f', 2);
            }
            if (shown.need > shown.room + 1 && !shown.text.contains(kEllipsis))
            {
                m_faults
                    << QStringLiteral("%1 cut (needs %2, has %3)").arg(what).arg(shown.need).arg(shown.room);
            }
        }
    }

    // The marks of check boxes, drop-down lists and spin boxes: a box's frame against what it
    // sits on, an arrow against its button.
    void InspectMarks(const QString& where, QWidget* w, const QImage& picture, QWidget* main)
    {
        const QPoint at = w->mapTo(main, QPoint(0, 0));
        const double least = w->isEnabled() ? kMinContrast : kMinDisabledContrast;
        const auto fault = [&](const QString& mark, double contrast)
        {
            m_faults << QStringLiteral("%1: %2 %3 hardly visible (contrast %4)")
                            .arg(where, Name(w), mark)
                            .arg(contrast, 0, 'f', 2);
        };
        // A mark the window does not show, as on a field half scrolled out of its page, is not
        // judged by the pixels drawn over it.
        const QRegion seen = w->visibleRegion();
        const auto inSight = [&](const QRect& mark)
        {
            const QRect local = mark.translated(-at);
            return seen.intersected(local) == QRegion(local);
        };
        if (auto* box = qobject_cast<QCheckBox*>(w))
        {
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect frame =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(at);
            const double contrast = Strongest(picture, frame, Around(picture, frame));
            if (inSight(frame) && (frame.width() < 6 || contrast < least))
            {
                fault(QStringLiteral("check box"), contrast);
            }
        }
        else if (auto* combo = qobject_cast<QComboBox*>(w))
        {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.subControls = QStyle::SC_All;
            const QRect arrow =
                combo->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo)
                    .translated(at);
            const double contrast = Strongest(picture, arrow, Dominant(picture, arrow, 2));
            if (inSight(arrow) && (arrow.width() < 6 || contrast < least))
            {
                fault(QStringLiteral("drop-down arrow"), contrast);
            }
        }
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w);
                 spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
        {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_All;
            option.buttonSymbols = spin->buttonSymbols();
            for (QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
            {
                const QRect button =
                    spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin).translated(at);
                const double contrast = Strongest(picture, button, Dominant(picture, button, 2));
                if (inSight(button) && (button.width() < 6 || contrast < least))
                {
                    fault(QStringLiteral("spin arrow"), contrast);
                }
            }
        }
    }

    // The rows an item view shows: their text against the row's own background.
    void InspectItems(const QString& where, QAbstractItemView* view, const QImage& picture, QWidget* main)
    {
        QAbstractItemModel* model = view->model();
        if (!model)
        {
            return;
        }
        for (int row = 0; row < qMin(model->rowCount(), 30); ++row)
        {
            for (int column = 0; column < model->columnCount(); ++column)
            {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data().toString();
                const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
                if (text.trimmed().isEmpty() || rect.width() < 4 || rect.height() < 4 ||
                    view->indexWidget(index))
                {
                    continue;
                }
                const bool enabled = view->isEnabled() && (model->flags(index) & Qt::ItemIsEnabled);
                const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
                const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
                QColor fore =
                    view->palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text);
                if (const QVariant brush = index.data(Qt::ForegroundRole); brush.isValid() && !selected)
                {
                    fore = brush.value<QBrush>().color();
                }
                const QRect place(view->viewport()->mapTo(main, rect.topLeft()), rect.size());
                const QColor back = Dominant(picture, place, 2);
                const double contrast = Contrast(fore, back);
                if (contrast < (enabled ? kMinContrast : kMinDisabledContrast))
                {
                    m_faults << QStringLiteral("%1: %2 item \"%3\" text %4 on %5 (contrast %6)")
                                    .arg(where, Name(view), text.left(40), fore.name(), back.name())
                                    .arg(contrast, 0, 'f', 2);
                }
            }
        }
    }

    void InspectHeader(const QString& where, QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
        {
            return;
        }
        const QFontMetrics fm = header->fontMetrics();
        for (int i = 0; i < header->count(); ++i)
        {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0)
            {
                continue;
            }
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            // The skin's head cells: 6 pixels of padding on either side.
            const int need = fm.horizontalAdvance(text) + 12;
            const bool last = header->visualIndex(i) == header->count() - 1;
            if (!text.isEmpty() && need > header->sectionSize(i) + 1 &&
                !(last && header->stretchLastSection()))
            {
                m_faults << QStringLiteral("%1: %2 head \"%3\" cut (needs %4, has %5)")
                                .arg(where, Name(header), text)
                                .arg(need)
                                .arg(header->sectionSize(i));
            }
        }
    }

    // The page and every section its tool boxes and tab widgets offer.
    void WalkPage(const QString& page)
    {
        QWidget* center = m_client.Main()->CenterWidget;
        // Trees open, so that device and channel names are looked at too.
        for (QTreeView* tree : center->findChildren<QTreeView*>())
        {
            tree->expandAll();
        }
        Inspect(page);
        // The user page's editor, with its rights buttons.
        if (auto* users = center->findChild<CPersonnelManagePage*>(); users && users->isVisible())
        {
            users->m_btnAdd->click();
            Inspect(page + QStringLiteral("/add"));
            users->m_btnCancel->click();
        }
        for (CMyToolBox* box : center->findChildren<CMyToolBox*>())
        {
            if (!box->isVisible())
            {
                continue;
            }
            const int current = box->CurrentPageIndex();
            for (int i = 0; i < box->count(); ++i)
            {
                box->setCurrentItem(i);
                Inspect(QStringLiteral("%1/%2").arg(page).arg(i));
                // A list of entries (alarm sources, plans) opens its editor for the first one.
                for (CMyCtrlList* list : center->findChildren<CMyCtrlList*>())
                {
                    if (list->isVisible() && list->count() > 0 && list->itemAt(0)->isVisible())
                    {
                        list->itemAt(0)->click();
                        Inspect(QStringLiteral("%1/%2/%3").arg(page).arg(i).arg(Name(list)));
                    }
                }
                for (QTabWidget* tabs : center->findChildren<QTabWidget*>())
                {
                    if (!tabs->isVisible())
                    {
                        continue;
                    }
                    for (int t = 1; t < tabs->count(); ++t)
                    {
                        tabs->setCurrentIndex(t);
                        Inspect(QStringLiteral("%1/%2/%3").arg(page).arg(i).arg(tabs->tabText(t)));
                    }
                    tabs->setCurrentIndex(0);
                }
            }
            box->setCurrentItem(current);
        }
    }

    void WalkAllPages(const QString& size)
    {
        CMainWidget* main = m_client.Main();
        const QList<QToolButton*> tabs{main->tabpage_Monitor,         main->tabpage_PlayBack,
                                       main->tabpage_PersonnelManage, main->tabpage_DevManage,
                                       main->tabpage_BusinessManage,  main->tabpage_SystemManage};
        for (QToolButton* tab : tabs)
        {
            tab->click();
            // The playback page is a window laid over the main window, which the operator leaves
            // through its own page buttons.
            QWidget* playback = main->Page(CMainWidget::PagePlayback);
            if (playback && playback->isWindow() && playback->isVisible())
            {
                Inspect(QStringLiteral("%1 %2").arg(size, tab->text()), playback);
                auto* leave = playback->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"));
                QVERIFY(leave);
                leave->click();
                QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), E2eClient::kBoundMs);
                continue;
            }
            WalkPage(QStringLiteral("%1 %2").arg(size, tab->text()));
        }
        main->tabpage_Monitor->click();
        // The windows of their own: the alarm and log window with its search filters, the e-map.
        for (CMainWidget::PageKind kind : {CMainWidget::PageAlarmNotice, CMainWidget::PageEMap})
        {
            QWidget* window = main->Page(kind);
            if (!window)
            {
                continue;
            }
            window->resize(main->size());
            window->show();
            WalkWindow(QStringLiteral("%1 window %2").arg(size).arg(int(kind)), window);
            window->hide();
        }
    }

    // A window of its own and the tabs of its tab widgets.
    void WalkWindow(const QString& name, QWidget* window)
    {
        Inspect(name, window);
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        {
            if (!tabs->isVisible())
            {
                continue;
            }
            for (int t = 1; t < tabs->count(); ++t)
            {
                tabs->setCurrentIndex(t);
                Inspect(QStringLiteral("%1/%2").arg(name, tabs->tabText(t)), window);
            }
            tabs->setCurrentIndex(0);
        }
        // A window with a tree of maps shows its first map with its hot spots.
        for (QTreeWidget* tree : window->findChildren<QTreeWidget*>())
        {
            if (tree->isVisible() && tree->topLevelItemCount() > 0)
            {
                QTreeWidgetItem* first = tree->topLevelItem(0);
                tree->setCurrentItem(first);
                emit tree->itemClicked(first, 0);
                Inspect(QStringLiteral("%1/%2").arg(name, first->text(0)), window);
            }
        }
        // Tab rows made of checkable buttons (the alarm window's kinds and its log search).
        if (QWidget* row = window->findChild<QWidget*>(QStringLiteral("topWiget")))
        {
            for (QToolButton* tab : row->findChildren<QToolButton*>())
            {
                if (tab->isCheckable() && tab->isVisible() && !tab->isChecked())
                {
                    tab->click();
                    Inspect(QStringLiteral("%1/%2").arg(name, tab->text()), window);
                }
            }
        }
    }

private slots:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("VISTREL_SKIN_SHOTS");
        if (!m_shots.isEmpty())
        {
            QDir().mkpath(m_shots);
        }
        E2eClient::Options options;
        options.beforeWindow = [] { RegisterAllPages(); };
        options.afterWindow = [](CMainWidget*)
        { UiSeams::SetAskHook([](const UiSeams::Question&) { return 0; }); };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
    }

    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    void everyPageIsReadableAtEitherSize()
    {
        CMainWidget* main = m_client.Main();
        // The demo's recorders online, with their channels in the trees.
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kFrontRecorder, 4), E2eClient::kBoundMs);
        WalkAllPages(QStringLiteral("default"));
        main->maxBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(main->width() >= main->screen()->availableGeometry().width() - 2,
                                 E2eClient::kBoundMs);
        WalkAllPages(QStringLiteral("maximised"));
        main->maxBtn->click();
        m_faults.removeDuplicates();
        for (const QString& fault : std::as_const(m_faults))
        {
            qWarning().noquote() << fault;
        }
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(SkinEndToEnd)
#include "tst_SkinEndToEnd.moc"
