#pragma once

// The fonts of the report-like windows: the table font at 11 points (counts, addresses) and
// at 12 points (the fix-by-hand window's fields).

#include <QFont>

QFont reportFont();
QFont helvetica12Font();
