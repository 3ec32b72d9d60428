/*
 * Connects the plan pages to the state kept in the application context, the data store and the
 * device views. The functions hold no state of their own and can be called in any order. The most
 * careful path is DroppedNodes, which checks the source of a drag, then its data, and then each
 * node against the live model before handing any address back.
 */
#include "PlanSupport.h"

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "device/bus/AppMessage.h"
#include "ui/liveview/CDeviceListModelBase.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace
{
constexpr qint32 kOperatorLogType = 10;

// Unwraps stacked proxies down to the model that holds the data; null comes back as null.
QAbstractItemModel* BaseModel(QAbstractItemModel* model)
{
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
    {
        model = proxy->sourceModel();
    }
    return model;
}
} // namespace

namespace PlanSupport
{
const char* ItemModelFormat()
{
    return "application/x-qabstractitemmodeldatalist";
}

// Acts at 64, 128 and so on. Polishing goes first, so that layout requests it posts are still sent
// by the second call.
void HandOverLayoutRequests(int made)
{
    constexpr int kWidgetsPerHandOver = 64;
    if (made > 0 && made % kWidgetsPerHandOver == 0)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

void PostOperatorLog(const QString& text)
{
    AppMessage msg;
    msg.nCode = UI_LOG_INFO;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam2 = kOperatorLogType;
    msg.nParam7 = static_cast<qint32>(UiSeams::Now().toSecsSinceEpoch());
    CopyTextField(msg.szText1, sizeof msg.szText1, text);
    CAppContext::GetInstance()->PostMessage(msg);
}

bool IsRunningTask(const QString& name)
{
    CAppContext* context = CAppContext::GetInstance();
    if (context->m_tourRunning.load() != 1)
    {
        return false;
    }
    const QString running = context->m_tourName.Get();
    // An empty running name matches nothing, not even an empty argument; the comparison is exact,
    // including case.
    return !running.isEmpty() && running.toUtf8() == name.toUtf8();
}

QList<Tree_Item_Node*> DroppedNodes(const QMimeData* data, const QObject* source, bool& ok)
{
    // Stays false on every early return, so callers can tell a refused drag from an accepted one
    // that holds no nodes.
    ok = false;
    QList<Tree_Item_Node*> nodes;
    if (!data || !data->hasFormat(QLatin1String(ItemModelFormat())))
    {
        return nodes;
    }
    // The records carry raw addresses: only a device view of this program may hand them over.
    const auto* view = qobject_cast<const QAbstractItemView*>(source);
    const auto* model = view ? qobject_cast<CDeviceListModelBase*>(BaseModel(view->model())) : nullptr;
    if (!model)
    {
        return nodes;
    }

    QByteArray encoded = data->data(QLatin1String(ItemModelFormat()));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    while (!stream.atEnd())
    {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        // Row and column are read only to reach the roles; the order is that of Qt's item-model
        // format.
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
        {
            nodes.clear();
            return nodes;
        }
        const quintptr node = static_cast<quintptr>(roles.value(kNodeRole).toULongLong());
        // The nodes read before the zero are kept and the drag still counts as good.
        if (node == 0)
        {
            break;
        }
        // Only a node the model holds now: its index answers without a walk of the site.
        if (!model->HoldsNode(reinterpret_cast<const void*>(node)))
        {
            nodes.clear();
            return nodes;
        }
        nodes << reinterpret_cast<Tree_Item_Node*>(node);
    }
    ok = true;
    return nodes;
}
} // namespace PlanSupport

#include "data/CDataCenter.h"

namespace PlanSupport
{
// The result can be null, so test the object before using the arrow operator.
DeviceRef::DeviceRef(qint32 devId) : m_dev(CDataCenter::GetInstance()->GetDevice(devId))
{
}

// Gives back the one reference taken; a copy would give it back twice, which is why copying is
// deleted.
DeviceRef::~DeviceRef()
{
    if (m_dev)
    {
        m_dev->Release();
    }
}

} // namespace PlanSupport
