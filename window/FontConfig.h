#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class FontInfo;

// The named fonts of the compiled-in font table; QML looks entries up by "<group>_<name>".
class CFontConfig : public QObject
{
    Q_OBJECT

public:
    explicit CFontConfig(const QString& sTablePath = QStringLiteral(":/Qml/fontconfig.xml"));

    // Replaces the entries with those of an XML text; a text that does not parse leaves none.
    void LoadFromText(const QByteArray& baXml);

    // Makes the table's font families (and the Windows "宋体") resolve to the interface font.
    static void InstallFamilySubstitutions();

    // QFontDatabase::addApplicationFont for a font file, read through a mapping of the file
    // that keeps only the pages drawn from resident (a large font would otherwise be held
    // nearly whole); the font id, or -1 when the file cannot be read.
    static int RegisterFontFile(const QString& sPath);

public slots:
    FontInfo* getFontInfo(QString name);

private:
    void Load(const QString& sTablePath);

    QMap<QString, FontInfo*> m_mapFonts;
};
