/*
 * A minimal driver module: shows a vendor how to connect a device through the driver module contract.
 *
 * Serves TARVIK_PROGID with three operations:
 *   Echo(x)                     returns x, whatever its type
 *   Outputs(i2, i4, r8, date, text, bool)
 *                               replaces each by-reference argument: i2 + 1, i4 * 2, r8 / 2, date + 1,
 *                               text + "!", !bool; returns the number of arguments replaced
 *   GetErrorComment(code)       "Example result N"
 * Any other operation is a dispatch failure.
 *
 * Build: cc -shared -fPIC -fvisibility=hidden -I driver-abi example_module.c -o libexample.so
 */
#include "tarvik_driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef EXAMPLE_CONTRACT
#define EXAMPLE_CONTRACT TARVIK_DRIVER_CONTRACT
#endif

typedef struct example {
    char error[256];
} example;

static char *copy_string(const char *s)
{
    size_t n = strlen(s) + 1;
    char *out = malloc(n);
    if (out)
        memcpy(out, s, n);
    return out;
}

TARVIK_EXPORT int32_t tarvik_contract_version(void)
{
    return EXAMPLE_CONTRACT;
}

TARVIK_EXPORT void *tarvik_create(const char *progid)
{
    if (!progid || strcmp(progid, TARVIK_PROGID) != 0)
        return NULL;
    return calloc(1, sizeof(example));
}

TARVIK_EXPORT void tarvik_release(void *object)
{
    free(object);
}

static int32_t fail(example *ex, const char *text)
{
    snprintf(ex->error, sizeof ex->error, "%s", text);
    return 1;
}

TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result)
{
    example *ex = object;
    ex->error[0] = '\0';
    memset(result, 0, sizeof *result);
    if (strcmp(operation, "Echo") == 0) {
        if (argc != 1)
            return fail(ex, "Echo: one argument expected");
        *result = args[0];
        result->by_ref = 0;
        if (args[0].vt == TARVIK_VT_BSTR)
            result->str = copy_string(args[0].str ? args[0].str : "");
        return 0;
    }
    if (strcmp(operation, "Outputs") == 0) {
        int32_t replaced = 0;
        for (int32_t i = 0; i < argc; ++i) {
            tarvik_value *a = &args[i];
            if (!a->by_ref)
                continue;
            switch (a->vt) {
            case TARVIK_VT_I2: a->u.i2 = (int16_t)(a->u.i2 + 1); break;
            case TARVIK_VT_I4: a->u.i4 = a->u.i4 * 2; break;
            case TARVIK_VT_R8: a->u.r8 = a->u.r8 / 2; break;
            case TARVIK_VT_DATE: a->u.date = a->u.date + 1; break;
            case TARVIK_VT_BOOL: a->u.boolean = !a->u.boolean; break;
            case TARVIK_VT_BSTR: {
                /* The caller's string is the caller's: replace the pointer, never free it. */
                const char *old = a->str ? a->str : "";
                char *s = malloc(strlen(old) + 2);
                if (!s)
                    return fail(ex, "Outputs: out of memory");
                strcpy(s, old);
                strcat(s, "!");
                a->str = s;
                break;
            }
            default: continue;
            }
            ++replaced;
        }
        result->vt = TARVIK_VT_I4;
        result->u.i4 = replaced;
        return 0;
    }
    if (strcmp(operation, "GetErrorComment") == 0 && argc == 1) {
        char text[64];
        snprintf(text, sizeof text, "Example result %d", args[0].vt == TARVIK_VT_I2 ? args[0].u.i2 : args[0].u.i4);
        result->vt = TARVIK_VT_BSTR;
        result->str = copy_string(text);
        return 0;
    }
    snprintf(ex->error, sizeof ex->error, "Unknown operation %s", operation);
    return 1;
}

TARVIK_EXPORT const char *tarvik_last_error(void *object)
{
    return object ? ((example *)object)->error : "";
}

TARVIK_EXPORT void tarvik_free_string(char *str)
{
    free(str);
}
