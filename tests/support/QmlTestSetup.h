#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QQmlEngine;

// Gives every QtQuickTest engine the context the scenes get from their window, plus the test's
// own stand-ins under their context names. A test program derives its setup class from this.
class CQmlTestSetup : public QObject
{
    Q_OBJECT

public:
    using ContextObjects = QList<QPair<QString, QObject*>>;

    explicit CQmlTestSetup(ContextObjects contextObjects);

public slots:
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    ContextObjects m_contextObjects;
};
