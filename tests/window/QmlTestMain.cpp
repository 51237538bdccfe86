#include "QmlTestSetup.h"

#include <QObject>
#include <QQueue>
#include <QQuickItem>
#include <QtQuickTest>

// What QML cannot read itself: whether the text inputs below an item accept input-method events.
class CInputMethodProbe : public QObject
{
    Q_OBJECT

public:
    // -1 without a text input, else 1 when every text input accepts them, 0 when none does.
    Q_INVOKABLE int textInputsAcceptInputMethod(QQuickItem* pRoot)
    {
        int nAccepting = 0;
        int nInputs = 0;
        QQueue<QQuickItem*> queue;
        queue.enqueue(pRoot);
        while (!queue.isEmpty())
        {
            QQuickItem* pItem = queue.dequeue();
            if (!pItem)
            {
                continue;
            }
            if (pItem->inherits("QQuickTextInput"))
            {
                ++nInputs;
                nAccepting += (pItem->flags() & QQuickItem::ItemAcceptsInputMethod) ? 1 : 0;
            }
            for (QQuickItem* pChild : pItem->childItems())
            {
                queue.enqueue(pChild);
            }
        }
        if (nInputs == 0)
        {
            return -1;
        }
        return nAccepting == nInputs ? 1 : (nAccepting == 0 ? 0 : 2);
    }
};

// Every test engine sees the same context the scenes get from their window.
class CWindowServicesSetup : public CQmlTestSetup
{
public:
    CWindowServicesSetup() : CQmlTestSetup({{QStringLiteral("InputMethodProbe"), &m_probe}}) {}

private:
    CInputMethodProbe m_probe;
};

QUICK_TEST_MAIN_WITH_SETUP(window_qml_tests, CWindowServicesSetup)

#include "QmlTestMain.moc"
