/*
 * Holds the attributes of one font as Qt properties, each with a getter, a setter and a change
 * signal, so that QML bindings follow later writes. Numbers are stored without range checks. What
 * is read back can differ from what was written for color and weight, whose setters apply rules of
 * their own and are linked to alpha and bold. Every member has a default, so a table entry needs
 * to name only what differs.
 */
#pragma once

#include <QObject>
#include <QString>

// One named font of the font table, as QML sees it.
class FontInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY familyChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)
    Q_PROPERTY(bool italic READ italic WRITE setItalic NOTIFY italicChanged)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY underlineChanged)
    Q_PROPERTY(int pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(double pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool overline READ overline WRITE setOverline NOTIFY overlineChanged)
    Q_PROPERTY(bool strikeout READ strikeout WRITE setStrikeout NOTIFY strikeoutChanged)
    Q_PROPERTY(int capitalization READ capitalization WRITE setCapitalization NOTIFY capitalizationChanged)
    Q_PROPERTY(double letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY letterSpacingChanged)
    Q_PROPERTY(double wordSpacing READ wordSpacing WRITE setWordSpacing NOTIFY wordSpacingChanged)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha NOTIFY alphaChanged)

public:
    // CFontConfig passes itself as parent, so Qt's object tree deletes the entries along with it.
    explicit FontInfo(QObject* parent = nullptr);

    QString family() const { return m_sFamily; }
    // Never carries the alpha byte of an eight-digit hexadecimal text; that part is read through
    // alpha().
    QString color() const { return m_sColor; }
    bool bold() const { return m_bBold; }
    bool italic() const { return m_bItalic; }
    bool underline() const { return m_bUnderline; }
    int pointSize() const { return m_nPointSize; }
    double pixelSize() const { return m_dPixelSize; }
    int weight() const { return m_nWeight; }
    bool overline() const { return m_bOverline; }
    bool strikeout() const { return m_bStrikeout; }
    int capitalization() const { return m_nCapitalization; }
    double letterSpacing() const { return m_dLetterSpacing; }
    double wordSpacing() const { return m_dWordSpacing; }
    double alpha() const { return m_dAlpha; }

    void setFamily(const QString& family);
    // Accepts only texts that start with '#'; eight hexadecimal digits after it also overwrite the
    // opacity.
    void setColor(const QString& color);
    void setBold(bool bold);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void setPointSize(int pointSize);
    // Takes fractions, although the font table's reader passes whole numbers only.
    void setPixelSize(double pixelSize);
    // Has no effect on the value while bold is set, yet still sends weightChanged.
    void setWeight(int weight);
    void setOverline(bool overline);
    void setStrikeout(bool strikeout);
    void setCapitalization(int capitalization);
    void setLetterSpacing(double letterSpacing);
    void setWordSpacing(double wordSpacing);
    void setAlpha(double alpha);

signals:
    void familyChanged();
    void colorChanged();
    void boldChanged();
    void italicChanged();
    void underlineChanged();
    void pointSizeChanged();
    void pixelSizeChanged();
    // Also sent by setBold(true), right after boldChanged.
    void weightChanged();
    void overlineChanged();
    void strikeoutChanged();
    void capitalizationChanged();
    void letterSpacingChanged();
    void wordSpacingChanged();
    // Also sent by setColor when the text holds an alpha byte, before colorChanged.
    void alphaChanged();

private:
    // Every write emits the change signal, whether or not the value differs.
    template <typename T, typename V> void Assign(T& member, const V& value, void (FontInfo::*changed)());

    QString m_sFamily;
    // Starts with '#' at all times, since the constructor and setColor store nothing else.
    QString m_sColor;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    int m_nPointSize = 9;
    // Independent of the point size: setting one does not reset the other, so both hold a value
    // and the reader has to choose.
    double m_dPixelSize = 12.0;
    // Equals 75 whenever bold is set.
    int m_nWeight = 50;
    bool m_bOverline = false;
    bool m_bStrikeout = false;
    int m_nCapitalization = 0;
    double m_dLetterSpacing = 0.0;
    double m_dWordSpacing = 0.0;
    // Lies between 0 and 1 when taken from a colour text; setAlpha stores what it is given.
    double m_dAlpha = 1.0;
};
