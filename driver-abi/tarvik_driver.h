/*
 * The driver module contract.
 *
 * A driver module is a shared library that serves one or more ProgIDs.  drvtest finds it the way an
 * automation client does:
 *
 *   HKEY_CLASSES_ROOT\<ProgID>\CLSID                 default value: the class identifier, "{...}"
 *   HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32     default value: the module's absolute file path
 *
 * then loads the module, checks tarvik_contract_version() and calls tarvik_create(ProgID).
 * `tarvik-regsvr register MODULE` writes both keys.
 *
 * Operations are called by name with positional arguments (late binding).  Every argument carries its
 * automation type code.  An argument with by_ref = 1 may be replaced by the module (an output, such as
 * the name, identifier and default flag of GetLanguage); the caller reads it back after the call.
 *
 * Strings are UTF-8.  The caller owns the strings it passes; the module never frees or keeps them.  A
 * string the module returns (in *result, or in an argument it replaces) is allocated by the module and
 * freed by the caller with tarvik_free_string().  When the module replaces a string argument it simply
 * overwrites the pointer: it never frees the caller's string.
 *
 * All calls on one object come from one thread.
 */
#ifndef TARVIK_DRIVER_H
#define TARVIK_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARVIK_DRIVER_CONTRACT 1

enum {
    TARVIK_VT_EMPTY = 0,
    TARVIK_VT_I2 = 2,    /* 16-bit integer */
    TARVIK_VT_I4 = 3,    /* 32-bit integer */
    TARVIK_VT_R8 = 5,    /* double */
    TARVIK_VT_DATE = 7,  /* automation date: days since 30.12.1899 as a double */
    TARVIK_VT_BSTR = 8,  /* UTF-8 text */
    TARVIK_VT_BOOL = 11  /* 0 false, non-zero true */
};

typedef struct tarvik_value {
    int32_t vt;     /* one of the codes above */
    int32_t by_ref; /* 1: an argument the module may replace (an output) */
    union {
        int16_t i2;
        int32_t i4;
        double r8;
        double date;
        int32_t boolean;
    } u;
    char *str; /* vt == TARVIK_VT_BSTR: UTF-8, NUL-terminated */
} tarvik_value;

#if defined(_WIN32)
#define TARVIK_EXPORT __declspec(dllexport)
#else
#define TARVIK_EXPORT __attribute__((visibility("default")))
#endif

/* Exported by every module. */
TARVIK_EXPORT int32_t tarvik_contract_version(void); /* returns TARVIK_DRIVER_CONTRACT */
TARVIK_EXPORT void *tarvik_create(const char *progid); /* NULL: this module does not serve the ProgID */
TARVIK_EXPORT void tarvik_release(void *object);
/* 0: called, *result holds the return value (TARVIK_VT_EMPTY for none); otherwise a dispatch failure
   (unknown operation, wrong arguments, a module fault), described by tarvik_last_error(). */
TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result);
TARVIK_EXPORT const char *tarvik_last_error(void *object); /* UTF-8, valid until the next call */
TARVIK_EXPORT void tarvik_free_string(char *str);

/* Signatures of the exports, for loaders. */
typedef int32_t (*tarvik_contract_version_fn)(void);
typedef void *(*tarvik_create_fn)(const char *progid);
typedef void (*tarvik_release_fn)(void *object);
typedef int32_t (*tarvik_invoke_fn)(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result);
typedef const char *(*tarvik_last_error_fn)(void *object);
typedef void (*tarvik_free_string_fn)(char *str);

#define TARVIK_PROGID "QRM.Tarvik402TK.1"
#define TARVIK_CLSID "{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}"

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_DRIVER_H */
