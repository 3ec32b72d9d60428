#pragma once
// Drag data that carries one in-process pointer (a device-tree node or a list item) between the
// kit's trees and the drop targets of the same program. The pointer means nothing outside this
// process: a drop target checks where the drag came from and that the object still exists.

#include <QMimeData>
#include <QStringList>

class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    MyMimeData();

    void SetPointer(void* pointer) { m_pointer = reinterpret_cast<quintptr>(pointer); }
    void SetPointer(quintptr pointer) { m_pointer = pointer; }
    void* Pointer() const { return reinterpret_cast<void*>(m_pointer); }
    quintptr PointerValue() const { return m_pointer; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

private:
    quintptr m_pointer = 0;
    QStringList m_formats;
};
