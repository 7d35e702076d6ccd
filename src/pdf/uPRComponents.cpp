#include "uPRComponents.h"

#include <QFont>

QString PdfFormFontFace(const QString& fontKey)
{
    const QString k = fontKey.toLower();
    if (k == QLatin1String("fnfixedwidth"))
        return QStringLiteral("Courier New");
    if (k == QLatin1String("fntimesroman"))
        return QStringLiteral("Times New Roman");
    return QStringLiteral("Arial");
}

QString LiberationFace(const QString& windowsFace)
{
    const QString k = windowsFace.trimmed().toLower();
    if (k == QLatin1String("arial"))
        return QStringLiteral("Liberation Sans");
    if (k == QLatin1String("times new roman"))
        return QStringLiteral("Liberation Serif");
    if (k == QLatin1String("courier new"))
        return QStringLiteral("Liberation Mono");
    return windowsFace;
}

QFont PdfFont(const QString& windowsFace, double pointSize, bool bold, bool italic)
{
    QFont f(LiberationFace(windowsFace));
    f.setPointSizeF(pointSize > 0 ? pointSize : 8);
    f.setBold(bold);
    f.setItalic(italic);
    // Measurements must not depend on the screen: no hinting, fractional widths.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::ForceOutline);
    return f;
}

TPRLayoutPanel* TPRPage::AddPanel()
{
    Panels.push_back(std::make_unique<TPRLayoutPanel>(this));
    return Panels.back().get();
}

TPRPage* TPRPageOwner::AddPage()
{
    FPages.push_back(std::make_unique<TPRPage>());
    return FPages.back().get();
}
