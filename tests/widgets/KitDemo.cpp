// Renders a demo form built from the control kit with the project's own skin into KitDemo.png in
// the build folder, and checks that the picture is a real rendering rather than a blank one.
// Run under Xvfb (or offscreen) from the build tree; the program folder's ../Resources is the
// project's resources folder.

#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CListManageBase.h"
#include "CMyCtrlTable.h"
#include "CMyFilterTreeView.h"
#include "CMyListItem.h"
#include "CMySlider.h"
#include "CMyTableItem.h"
#include "CMyToolBox.h"
#include "CPTZButtons.h"
#include "CPictureButton.h"
#include "CPushButton.h"
#include "CRollingSubtitles.h"
#include "CTitleDialog.h"
#include "CTopMoveWiget.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// The record behind one tree row. treeItem makes one for each item and stores its address in the
// item's data; deviceModel fills kind with 0 for a group, 1 for a device, 2 for a channel and 3
// for an alarm input.
struct Node
{
    qint32 kind;
};

// Owns the nodes until the program exits, so the addresses held by the tree items outlive the
// model. The unique_ptr keeps each node in place when the vector grows; nodes stored by value
// would move and leave the items with stale addresses.
std::vector<std::unique_ptr<Node>> g_nodes;

// Makes a node and an item that points to it. kind goes into the node, while iconKind and
// iconState only choose the picture: the NVR and the lobby camera are both kind 1 but pass icon
// kinds 1 and 3. The item belongs to nobody until the caller appends it to a row or the model.
QStandardItem* treeItem(const QString& text, int kind, int iconKind, int iconState)
{
    g_nodes.push_back(std::make_unique<Node>(Node{kind}));
    auto* item = new QStandardItem(CAppContext::GetInstance()->TreeIcon(iconKind, iconState), text);
    // The address travels as a 64-bit number under the first role after Qt::UserRole, so a reader
    // has to fetch the same role and cast back to the node. The item does not own what it points
    // to.
    item->setData(QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(g_nodes.back().get())),
                  Qt::UserRole + 1);
    return item;
}

// Builds two top rows, each with devices below it and channels below those. Appending hands every
// item to its parent row or to the model, and the model itself goes with the given parent.
QStandardItemModel* deviceModel(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    // The one empty label gives the model its single column without showing a caption.
    model->setHorizontalHeaderLabels({QString()});
    auto* lobby = treeItem("Headquarters", 0, 0, 0);
    auto* nvr = treeItem("NVR-01  10.0.1.20", 1, 1, 0);
    nvr->appendRow(treeItem("Entrance", 2, 2, 2));
    nvr->appendRow(treeItem("Parking lot", 2, 2, 3));
    nvr->appendRow(treeItem("Loading dock", 2, 2, 0));
    nvr->appendRow(treeItem("Alarm input 1", 3, 4, 1));
    lobby->appendRow(nvr);
    auto* ipc = treeItem("IPC Lobby  10.0.1.31", 1, 3, 0);
    ipc->appendRow(treeItem("Lobby", 2, 3, 2));
    lobby->appendRow(ipc);
    auto* old = treeItem("DVR-Warehouse", 1, 1, 1);
    old->appendRow(treeItem("Aisle 4", 2, 2, 1));
    lobby->appendRow(old);
    model->appendRow(lobby);
    auto* branch = treeItem("Branch office", 0, 0, 0);
    auto* ipc2 = treeItem("IPC Reception", 1, 3, 0);
    ipc2->appendRow(treeItem("Reception", 2, 3, 3));
    branch->appendRow(ipc2);
    model->appendRow(branch);
    return model;
}

// Returns a button without a parent; the layout it is put in passes it to that layout's widget.
// Callers that go on to call setChecked pass checkable as true, since a Qt button that is not
// checkable ignores it.
CPictureButton* pictureButton(const QString& section, const QString& text, bool checkable = false)
{
    auto* b = new CPictureButton;
    b->setCheckable(checkable);
    b->setText(text);
    // Keeps the focus off the button, so no focus mark shows up in the picture.
    b->setFocusPolicy(Qt::NoFocus);
    CAppContext::GetInstance()->ToolButtonStyle(b, QStringLiteral("PicSetting.Conf"), section);
    return b;
}

// The fixed caption width makes the sliders of stacked rows start at the same x, and the slider's
// stretch gives it the rest of the row.
QWidget* sliderRow(const QString& caption, int value)
{
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    label->setFixedWidth(70);
    l->addWidget(label);
    auto* s = new CMySlider;
    s->setRange(0, 100);
    s->setValue(value);
    l->addWidget(s, 1);
    return row;
}

// Builds the whole window: a bar of fixed height on top and, below it, a body with fixed side
// columns and a centre that takes the remaining width. The window has no parent, so the caller
// owns it, and deleting it deletes everything placed in it.
QWidget* buildMainForm()
{
    CAppContext* ctx = CAppContext::GetInstance();
    auto* window = new QWidget;
    window->setObjectName("demoWindow");
    window->resize(1180, 720);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top bar with the word mark and the system buttons.
    auto* top = new CTopMoveWiget(window);
    top->setObjectName("topWiget");
    top->setFixedHeight(44);
    // The rule is bound to the object name set above, so the two must stay alike. Without the
    // selector the configured style would also reach the labels and buttons inside the bar.
    top->setStyleSheet(QStringLiteral("QFrame#topWiget{%1}")
                           .arg(ctx->ConfValue("OEMStyle.conf", "/MultiView/mainwidget_topWiget")));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 0, 0, 0);
    auto* logo = new QLabel;
    logo->setPixmap(QPixmap(ctx->m_resourcesDir + "/NVRLogoText.png"));
    topLayout->addWidget(logo);
    topLayout->addSpacing(24);
    for (const char* page : {"Live view", "Playback", "E-map", "Devices", "Plans"})
    {
        CPictureButton* b = pictureButton("UIInside_Operate_Chk", page, true);
        b->setFixedSize(92, 30);
        // Both sides are wrapped so that the text is compared; two plain char pointers would be
        // compared by address. Only the first page button ends up checked.
        b->setChecked(QLatin1String(page) == QLatin1String("Live view"));
        topLayout->addWidget(b);
    }
    // Takes the spare width, which pushes the system buttons to the right end of the bar.
    topLayout->addStretch(1);
    auto* sys = new QWidget;
    auto* sysLayout = new QHBoxLayout(sys);
    sysLayout->setContentsMargins(0, 0, 0, 0);
    sysLayout->setSpacing(ctx->m_sysButtonSpace);
    sysLayout->addWidget(pictureButton("MainWig_MenuNorm_Chk", QString(), true));
    sysLayout->addWidget(pictureButton("MainWig_Min_Btn", QString()));
    sysLayout->addWidget(pictureButton("MainWig_MaxNorm_Chk", QString(), true));
    sysLayout->addWidget(pictureButton("MainWig_Close_Btn", QString()));
    topLayout->addWidget(sys, 0, Qt::AlignTop);
    outer->addWidget(top);

    auto* body = new QWidget;
    auto* bodyLayout = new QHBoxLayout(body);
    int l, t, r, b;
    // Margins hands the four values back through its arguments, in the order setContentsMargins
    // takes them.
    ctx->Margins(l, t, r, b);
    bodyLayout->setContentsMargins(l, t, r, b);
    bodyLayout->setSpacing(ctx->m_space + 2);
    outer->addWidget(body, 1);

    // Left: the tool box with the device tree, tours and options.
    auto* box = new CMyToolBox;
    box->setFixedWidth(ctx->m_mainSideWidth);
    auto* tree = new CMyFilterTreeView;
    // A view does not own the model it is given, so the tree is also made the model's parent and
    // the two go together.
    tree->setModel(deviceModel(tree));
    // Has to follow setModel, because it opens the rows the view has at that moment.
    tree->expandAll();
    tree->setMinimumHeight(300);
    box->addItem("Device list", tree, 0);
    auto* options = new QWidget;
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"Show channel names", "Keep aspect ratio", "Reopen panes at start"})
        optionsLayout->addWidget(new QCheckBox(name));
    box->addItem("Options", options, 0);
    box->addItem("Recent alarms", new QLabel("No alarms"), 0);
    box->setCurrentItem(0);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(box, 1);

    // A collapsible section holding the tour list with its add button.
    auto* toursSection = new CElasticWnd;
    toursSection->setTitleWidget(new CEladticTitle("Tour plans", 0), true);
    auto* tours = new CListManageBase;
    tours->addItemWithTitle("Lobby tour");
    tours->addItemWithTitle("Night patrol");
    tours->addItemWithTitle("Parking");
    tours->setCurrentIndex(1);
    tours->setFixedHeight(150);
    toursSection->setContentWidget(tours);
    toursSection->setExpanded(true);
    leftLayout->addWidget(toursSection);
    left->setFixedWidth(ctx->m_mainSideWidth);
    bodyLayout->addWidget(left);

    // Centre: the plan table and the alarm ticker.
    auto* centre = new QWidget;
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel("Monitoring plan  \u2014  Weekday day shift");
    heading->setStyleSheet("font-size:14px;font-weight:bold;color:#e6ecf1;");
    centreLayout->addWidget(heading);
    auto* table = new CMyCtrlTable(centre);
    table->setColumns({"Window", "Device", "Channel", "Dwell (s)", "Stream"});
    // Each list gives one row's texts in the order of the columns above, so a new column needs a
    // new text in every list.
    const QStringList rows[] = {{"1", "NVR-01", "Entrance", "30", "Main"},
                                {"2", "NVR-01", "Parking lot", "20", "Sub"},
                                {"3", "IPC Lobby", "Lobby", "15", "Sub"},
                                {"4", "IPC Reception", "Reception", "30", "Main"}};
    for (const QStringList& texts : rows)
    {
        auto* row = new CMyTableItem;
        table->addItem(row);
        row->setTexts(texts);
        row->setHeaderLabels({"NVR 16-channel", "10.0.1.20", "8000"});
    }
    // Looked up only after the loop has added the rows. A Qt map answers a missing key with a null
    // pointer, and the result is used at once, so the table must hold a row under key 2.
    table->rowMap().value(2)->setExpanded(true);
    centreLayout->addWidget(table, 1);

    // This layout belongs to no widget yet, so the buttons added to it stay without a parent until
    // addLayout below attaches it to the centre column. Leaving that call out would leave them out
    // of the window and leak them.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    for (const char* text : {"Start plan", "Edit", "Delete"})
    {
        CPictureButton* b = pictureButton("MainWig_Operate_Btn", text);
        actions->addWidget(b);
    }
    CPictureButton* disabled = pictureButton("MainWig_Operate_Btn", "Export");
    disabled->setEnabledState(false);
    actions->addWidget(disabled);
    centreLayout->addLayout(actions);

    auto* ticker = new CRollingSubtitles;
    ticker->setFixedHeight(26);
    // The first rule colours the ticker's own background, the second the text of the labels inside
    // it.
    ticker->setStyleSheet("CRollingSubtitles{background-color:#15191d;} QLabel{color:#f0b429;}");
    ticker->setText("\u25CF 09:41:07  NVR-01 / Parking lot  Motion detected     \u25CF 09:40:52  "
                    "DVR-Warehouse  Video loss on Aisle 4");
    ticker->setOffset(12);
    centreLayout->addWidget(ticker);
    bodyLayout->addWidget(centre, 1);

    // Right: PTZ pad, speed and colour sliders, toggles.
    auto* right = new QWidget;
    right->setFixedWidth(250);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* ptzTitle = new CEladticTitle("PTZ control", 0);
    ptzTitle->setChecked(true);
    rightLayout->addWidget(ptzTitle);
    auto* pad = new CPTZButtons;
    rightLayout->addWidget(pad, 0, Qt::AlignHCenter);
    pad->m_btnCenter->setChecked(true);
    auto* zoom = new QHBoxLayout;
    for (const char* name : {"Zoom", "Focus", "Iris"})
    {
        auto* group = new QHBoxLayout;
        group->setSpacing(2);
        // ButtonStyle returns the style sheet and sets w and h to the button's size, so it has to
        // run before setFixedSize. The second call sets them anew for the plus button.
        int w = 0, h = 0;
        auto* minus = new CPushButton;
        minus->setStyleSheet(ctx->ButtonStyle("PicSetting.Conf", "PTZ_Camera_operation_DEL", w, h, false, 0));
        minus->setFixedSize(w, h);
        auto* plus = new CPushButton;
        plus->setStyleSheet(ctx->ButtonStyle("PicSetting.Conf", "PTZ_Camera_operation_ADD", w, h, false, 0));
        plus->setFixedSize(w, h);
        group->addWidget(minus);
        group->addWidget(new QLabel(name));
        group->addWidget(plus);
        zoom->addLayout(group);
    }
    rightLayout->addLayout(zoom);
    rightLayout->addWidget(sliderRow("Speed", 60));
    auto* colourTitle = new CEladticTitle("Image", 0);
    colourTitle->setChecked(false);
    rightLayout->addSpacing(6);
    rightLayout->addWidget(colourTitle);
    rightLayout->addWidget(sliderRow("Brightness", 50));
    rightLayout->addWidget(sliderRow("Contrast", 64));
    rightLayout->addWidget(sliderRow("Saturation", 40));
    auto* toggles = new QGridLayout;
    // Serves as the grid row and also picks the switch state: row 0, "Record on alarm", is on and
    // row 1, "Alarm sound", is off, so both looks are in the picture.
    int row = 0;
    for (const char* name : {"Record on alarm", "Alarm sound"})
    {
        toggles->addWidget(new QLabel(name), row, 0);
        CPictureButton* sw = pictureButton("MainWig_onOFF_Chk", QString(), true);
        sw->setChecked(row == 0);
        toggles->addWidget(sw, row, 1, Qt::AlignRight);
        ++row;
    }
    rightLayout->addSpacing(6);
    rightLayout->addLayout(toggles);
    auto* combo = new QComboBox;
    combo->addItems({"Preset 1  Gate", "Preset 2  Dock"});
    rightLayout->addWidget(combo);
    // Takes the spare height, so the controls stay packed at the top of the column.
    rightLayout->addStretch(1);
    bodyLayout->addWidget(right);
    return window;
}

// Gives buildDialog a way to put its form into the base dialog's content layout, which also makes
// the dialog the form's owner.
class AddDeviceDialog : public CTitleDialog
{
public:
    void setForm(QWidget* form) { m_contentLayout->addWidget(form); }
};

// Builds the dialog without a parent, so the caller owns it. The button captions come from Tr, so
// the language has to be loaded before this is called.
CTitleDialog* buildDialog()
{
    auto* dialog = new AddDeviceDialog;
    dialog->setTitle("Add device");
    auto* form = new QWidget;
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    const char* captions[] = {"Name", "Address", "Port", "User"};
    const char* values[] = {"Gate camera", "10.0.1.44", "8000", "admin"};
    // i is the grid row and the index into both arrays, so the limit must match their length. Rows
    // 0 to 3 are used here, and the buttons go into row 4 across both columns.
    for (int i = 0; i < 4; ++i)
    {
        grid->addWidget(new QLabel(captions[i]), i, 0);
        grid->addWidget(new QLineEdit(values[i]), i, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CPictureButton* ok = pictureButton("Login_Operate_Btn", Tr("Sys.OK"));
    buttons->addWidget(ok);
    CPictureButton* cancel = pictureButton("MainWig_Operate_Btn", Tr("Sys.Cancel"));
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    dialog->setForm(form);
    dialog->setMinimumWidth(340);
    // Comes last, when the form and the minimum width are in place, because the size is worked out
    // from them.
    dialog->adjustSize();
    return dialog;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Removed with its contents when main returns, so the language setting written here leaves
    // nothing behind.
    QTemporaryDir userDir;
    {
        // The block ends the file's life before LoadLanguage opens the same path; closing it is
        // what makes sure the buffered text is on disk.
        QFile config(userDir.filePath("Config.ini"));
        if (config.open(QIODevice::WriteOnly))
            config.write("[Basic]\nLanguage=English\n");
    }
    CInitLanguage::GetInstance()->Init(QString());
    CInitLanguage::GetInstance()->LoadLanguage(userDir.filePath("Config.ini"));

    CAppContext* ctx = CAppContext::GetInstance();
    // The style sheet and the logo are read from this folder, so the run ends here with exit code
    // 1 and writes no picture.
    if (ctx->m_resourcesDir.isEmpty())
    {
        std::fprintf(stderr, "no Resources folder beside the program folder\n");
        return 1;
    }
    QFile style(ctx->m_resourcesDir + "/Style.conf");
    // Set before any widget is built, so that sizes are worked out with the skin applied. If the
    // file cannot be opened the run goes on without it, and the colour count at the end decides.
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    // Declared after app, so both windows are destroyed before it, as Qt requires of widgets.
    std::unique_ptr<QWidget> form(buildMainForm());
    std::unique_ptr<CTitleDialog> dialog(buildDialog());
    form->show();
    dialog->show();
    // Lets the pending show and layout events run, so that the grabs below find the widgets laid
    // out.
    QCoreApplication::processEvents();

    const QPixmap main = form->grab();
    const QPixmap dlg = dialog->grab();
    QImage shot(main.size(), QImage::Format_RGB32);
    {
        // The block ends the painter before the image is saved and its pixels are read.
        QPainter p(&shot);
        p.drawPixmap(0, 0, main);
        // Centres the dialog over the form and then shifts it 30 pixels right. With a form 1180
        // wide and a dialog 340 wide, x is 590 - 170 + 30 = 450.
        const QPoint at(main.width() / 2 - dlg.width() / 2 + 30, 210);
        // Drawn before the dialog, which then covers all of it but a strip 6 pixels wide on the
        // right and 8 high at the bottom.
        p.fillRect(QRect(at + QPoint(6, 8), dlg.size()), QColor(0, 0, 0, 110)); // drop shadow
        p.drawPixmap(at, dlg);
    }
    // The first argument names the output file; without it the picture goes to the current
    // directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("KitDemo.png");
    if (!shot.save(out, "PNG"))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }

    // A blank or failed rendering has next to no distinct colours.
    QSet<QRgb> colours;
    // Samples every third pixel both ways, which is enough for the count: 1180 by 720 gives 394
    // times 240, or 94560 samples.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    std::printf("%s: %dx%d, %lld colours\n", qPrintable(out), shot.width(), shot.height(),
                static_cast<long long>(colours.size()));
    // The exit code is the test's verdict: 201 distinct colours pass, 200 fail. The picture is
    // already saved by then, so a failed one can be looked at.
    return colours.size() > 200 ? 0 : 1;
}
