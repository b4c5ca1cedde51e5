#pragma once

// The device objects of the scanner API.

#include <quren_api/QurenAPI/QurenInterface.h>
