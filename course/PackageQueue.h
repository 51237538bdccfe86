#pragma once

// The order in which the courseware packages are fetched, and the pause before a failed one is
// tried again.

#include <QStringList>
#include <QtGlobal>

#include <json/value.h>

// The keys of the package table: first the lessons that have not ended yet, the one under way or
// starting next first (by start time); then every other lesson in course order (level, unit and
// lesson as numbers, so 2_5_3 comes before 2_10_1). phases is the course list as the class manager
// keeps it; times are the server's, in milliseconds.
QStringList PackageOrder(const Json::Value& table, const Json::Value& phases, qint64 nServerNowMs);

// The pause before try number nRound + 1 of a failed package (nRound >= 1): firstMs, doubling with
// every further round, never more than maxMs.
int RetryPauseMs(int nRound, int firstMs, int maxMs);
