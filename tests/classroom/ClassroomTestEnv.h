#pragma once

#include "LessondProcess.h"

// The lesson service of this test run.
CLessondProcess& Service();
