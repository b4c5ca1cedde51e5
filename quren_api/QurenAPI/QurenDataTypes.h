#pragma once

// The value types of the scanner API: element and size types, enumeration-like
// classes, matrices, settings and information records, and frames.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/QurenDeviceInformation.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenGeometry.h>
#include <quren_api/QurenAPI/QurenSettings.h>
