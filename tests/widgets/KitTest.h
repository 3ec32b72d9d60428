#pragma once
// Helpers shared by the control-kit tests: a throw-away skin in a temporary folder and mouse
// events sent straight to a widget (no window system in between).

#include "app/CAppContext.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace KitTest
{
// Writes a file below the folder, creating its subfolders.
inline bool writeFile(const QString& dir, const QString& relPath, const QByteArray& text)
{
    const QString path = dir + QLatin1Char('/') + relPath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

inline bool writePicture(const QString& path, QColor color, QSize size = QSize(40, 20))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

// Points the context's skin folders at a skin below the folder (Resources layout).
inline void useSkin(const QString& root)
{
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_resourcesDir = root;
    ctx->m_buttonsDir = root + QStringLiteral("/buttons");
    ctx->m_iconsDir = root + QStringLiteral("/icons");
}

inline void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  QPoint globalOffset = QPoint(0, 0))
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos) + globalOffset), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPoint pos = QPoint(5, 5), Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, b, b);
}

inline void release(QWidget* w, QPoint pos = QPoint(5, 5), Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
}

inline void enter(QWidget* w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(w, &event);
}

inline void leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}
} // namespace KitTest
