/*
 * Builds the form in code and ties its buttons to the slots by object name. Browse fills the path
 * field; OK checks the fields, gets a file name from TargetName(), copies the picture if needed
 * and only then accepts. Pictures are compared by SHA-256 digest, so one that is already in the
 * folder is used again instead of being stored twice. Callers may read path, name and description
 * only after an accepted dialog, since a refused OK has already written to them.
 */
#include "ui/emap/CEditMapSources.h"

#include "core/CInitLanguage.h"
#include "core/OutsideFile.h"
#include "ui/emap/MapDocument.h"
#include "ui/mainwindow/UiSeams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

#include <memory>

namespace
{
// Empty for a file that is not a picture file one could copy: missing, not a regular file (a FIFO
// would block the read and the copy) or larger than any picture.
QByteArray Digest(const QString& path)
{
    const std::unique_ptr<QFile> file = OutsideFile::Open(path, OutsideFile::kPictureBytes);
    if (!file)
    {
        return {};
    }
    // Even zero bytes of data give a 32-byte digest, so an empty result can only mean that the
    // file was not opened.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(file.get());
    return hash.result();
}
} // namespace

CEditMapSources::CEditMapSources(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CEditMapSources"));
    resize(472, 223);
    setWindowTitle(QStringLiteral("Form"));
    gridLayout = new QGridLayout(this);
    label = new QLabel(Tr(QStringLiteral("Emap.Picture Path:")), this);
    filepath = new QLineEdit(this);
    filepath->setObjectName(QStringLiteral("filepath"));
    filepath->setEnabled(false);
    browse = new QPushButton(Tr(QStringLiteral("Emap.Browse")), this);
    browse->setObjectName(QStringLiteral("browse"));
    label_2 = new QLabel(Tr(QStringLiteral("Emap.Picture Name:")), this);
    mapName = new QLineEdit(this);
    mapName->setObjectName(QStringLiteral("mapName"));
    label_3 = new QLabel(Tr(QStringLiteral("Emap.Picture Discribe:")), this);
    m_description = new QTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    ok = new QPushButton(Tr(QStringLiteral("Emap.OK")), this);
    ok->setObjectName(QStringLiteral("ok"));
    cancel = new QPushButton(Tr(QStringLiteral("Emap.Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(filepath, 0, 1, 1, 2);
    gridLayout->addWidget(browse, 0, 3);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addWidget(mapName, 1, 1, 1, 3);
    gridLayout->addWidget(label_3, 2, 0);
    gridLayout->addWidget(m_description, 2, 1, 1, 3);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 1);
    gridLayout->addWidget(ok, 3, 2);
    gridLayout->addWidget(cancel, 3, 3);
    // Links on_<object name>_<signal> slots to the children, so it must come after the buttons
    // exist and have their names. Renaming "ok", "cancel" or "browse" silently cuts the link.
    QMetaObject::connectSlotsByName(this);
}

void CEditMapSources::on_browse_clicked()
{
    filepath->setText(UiSeams::ChooseOpenFile(this, QStringLiteral("Emap.Browse"), QDir::currentPath(),
                                              QStringLiteral("Images (*.png *.xpm *.jpg *.bmp)")));
}

void CEditMapSources::on_cancel_clicked()
{
    reject();
}

QString CEditMapSources::TargetName(const QString& source, const QString& folder)
{
    const QFileInfo info(source);
    const QByteArray digest = Digest(source);
    if (digest.isEmpty())
    {
        return QString();
    }
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Tries the picture's own name, then numbered ones, until a name is free or holds the same
    // content. If plan.png is there with other content, plan_1.png is tried next; a.b.png becomes
    // a.b_1.png. An existing target that gives no digest never equals the source's, so its name is
    // passed over.
    for (int n = 0;; ++n)
    {
        const QString candidate =
            n == 0 ? info.fileName()
                   : QStringLiteral("%1_%2%3").arg(info.completeBaseName()).arg(n).arg(suffix);
        const QString target = folder + QLatin1Char('/') + candidate;
        if (!QFileInfo::exists(target) || Digest(target) == digest)
        {
            return candidate;
        }
    }
}

void CEditMapSources::on_ok_clicked()
{
    path = filepath->text();
    name = mapName->text();
    description = m_description->toPlainText();
    if (path.isEmpty())
    {
        UiSeams::Warn(QStringLiteral("Tip.The path of picture is empty!"));
        return;
    }
    if (name.isEmpty())
    {
        UiSeams::Warn(QStringLiteral("Tip.The name of picture is empty!"));
        return;
    }
    const QString folder = MapDocument::MapsFolder();
    QDir().mkpath(folder);
    const QString target = TargetName(path, folder);
    const QString targetPath = folder + QLatin1Char('/') + target;
    // The empty name is tested first, because the path would then be the folder itself, which
    // exists and would pass as a copy. An existing target is one with identical content, and it
    // must skip the copy, as QFile::copy() refuses to overwrite.
    const bool copied = !target.isEmpty() && (QFileInfo::exists(targetPath) || QFile::copy(path, targetPath));
    if (!copied)
    {
        UiSeams::Warn(QStringLiteral("Tip.Copy picture failed!"));
        return;
    }
    // From here path no longer holds the source but the bare file name inside the maps folder.
    path = target;
    accept();
}
