// File-dialog filters as the resource strings hold them
// ("HTML Files|*.htm;*.html|All Files|*.*||") in Qt's form
// ("HTML Files (*.htm *.html);;All Files (*.*)").
#pragma once

#include <QString>

QString KvQtFileFilter(const QString& resourceFilter);
