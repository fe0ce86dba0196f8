// Qt WebEngine's own library deletes some objects through a base of the
// wrong type, and it, fontconfig, udev and D-Bus (Qt on an X server) keep
// memory until exit. Those reports are theirs; every other check stays on.
extern "C" {

const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\n"
           "leak:libfontconfig\n"
           "leak:libudev\n"
           "leak:libdbus-1\n";
}

}  // extern "C"
