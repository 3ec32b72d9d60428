#include "CLanguageManage.h"

#include <QApplication>

CLanguageManage::CLanguageManage(QObject* parent) : QObject(parent)
{
}

QString CLanguageManage::StyleSheetFor(LanguageType type)
{
    if (type == LANGUAGE_CHINESE)
        return QStringLiteral("QWidget{font-family:\"SimSun\";font-size:12;}QWidget#checked{font:bold }");
    return QStringLiteral("QWidget{font-family:arial;font-size:12;}");
}

void CLanguageManage::translationUI(LanguageType type)
{
    if (qApp)
        qApp->setStyleSheet(StyleSheetFor(type));
    emit translation(type);
}
