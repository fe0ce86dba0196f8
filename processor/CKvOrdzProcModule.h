// The module object of KvOrdzProc: made when the library is loaded, gone
// when it is unloaded. It seeds the runtime's random numbers (the names of
// inline pictures and of archive files draw on them) with the time.
#pragma once

class CKvOrdzProcModule {
public:
    CKvOrdzProcModule();
    CKvOrdzProcModule(const CKvOrdzProcModule&) = delete;
    CKvOrdzProcModule& operator=(const CKvOrdzProcModule&) = delete;
};
