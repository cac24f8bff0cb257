#include "Registry.h"

// What both platforms share; the platform's own half (RegistryWindows.cpp or RegistryFiles.cpp, chosen
// by CMake) holds the rest.

QString Registry::rootName(Root root)
{
    return root == ClassesRoot ? QStringLiteral("HKEY_CLASSES_ROOT") : QStringLiteral("HKEY_CURRENT_USER");
}
