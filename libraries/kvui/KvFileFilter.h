// File-type filters as the programs' string resources hold them
// ("Name|*.a;*.b|Other|*.c||") turned into the form of Qt's file dialogs
// ("Name (*.a *.b);;Other (*.c)").
#pragma once

#include <QString>

// A name that ends in its own pattern list in parentheses gets that list in
// Qt's form instead of a second one.
QString KvQtFileFilter(const QString& filter);
