// pixmoor_thumbnail.dll: the Explorer thumbnail handler. Explorer (or its
// thumbnail cache) creates one handler object per file, hands it the file
// as a stream through IInitializeWithStream and asks IThumbnailProvider for
// a bitmap. The handler reads the stream whole and makes the thumbnail with
// the same core as the freedesktop thumbnailer.
//
// Threads: the class is registered with ThreadingModel "Apartment"; hosts
// create handlers on several threads at once, each in its own apartment.
// The core keeps its picture in global records, so every thumbnail is made
// under one lock (the core is serialised); reading the stream and making
// the bitmap happen outside it. A failure (a file the loader refuses, a
// damaged file, no memory) returns an error HRESULT; nothing is thrown
// across the interface.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <stdlib.h>
#include <string.h>

#include <new>

#include "thumbnail/thumbnail.h"
#include "thumbnail/thumbnail_types.h"

// {6B1D7E4A-3C52-4F0E-9A7D-2E5B8C41F903}
static const CLSID CLSID_PixmoorThumbnail = {
    0x6b1d7e4a, 0x3c52, 0x4f0e, {0x9a, 0x7d, 0x2e, 0x5b, 0x8c, 0x41, 0xf9, 0x03}};
static const wchar_t kClsidText[] = L"{6B1D7E4A-3C52-4F0E-9A7D-2E5B8C41F903}";
// The shell's key under an extension that names its thumbnail handler
// (IThumbnailProvider's interface id).
static const wchar_t kThumbnailShellEx[] = L"ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
// IThumbnailProvider's interface id: MinGW's uuid library does not hold it.
static const IID kIidThumbnailProvider = {0xe357fccd, 0xa995, 0x4576, {0xb0, 0x1f, 0x23, 0x46, 0x30, 0x15, 0x4e, 0x96}};
static const wchar_t kHandlerName[] = L"Pixmoor thumbnail handler";

// What the DLL shares between its objects and threads.
struct HandlerModule {
    HINSTANCE instance;
    LONG objects;  // live handler and factory objects
    LONG locks;    // IClassFactory::LockServer
    CRITICAL_SECTION coreLock;
};
static HandlerModule handlerModule;

// The thumbnail of data[0..size) under name, made under the core's lock.
// Takes over data (malloc'd).
static ThumbnailStatus MakeThumbnailLocked(const char* name, uint8_t* data, uint32_t size, int maxSide, Thumbnail* out)
{
    EnterCriticalSection(&handlerModule.coreLock);
    ThumbnailStatus status = MakeThumbnail(name, data, size, maxSide, out);
    LeaveCriticalSection(&handlerModule.coreLock);
    return status;
}

// A 32-bit top-down DIB section of thumbnail, alpha opaque. Returns null
// when GDI has no memory for it.
static HBITMAP MakeDibSection(const Thumbnail& thumbnail)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = thumbnail.width;
    info.bmiHeader.biHeight = -thumbnail.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    uint8_t* out = (uint8_t*)bits;
    const uint8_t* in = thumbnail.rgb.data();
    size_t count = (size_t)thumbnail.width * thumbnail.height;
    for (size_t i = 0; i < count; i++, in += 3, out += 4) out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
    return bitmap;
}

struct ThumbnailHandler : IThumbnailProvider, IInitializeWithStream {
    LONG references = 1;
    uint8_t* data = nullptr;  // the stream's bytes (malloc'd), once initialised
    uint32_t size = 0;
    int initialised = 0;
    char name[MAX_PATH] = "";  // the stream's file name, which picks the decoder

    ThumbnailHandler() { InterlockedIncrement(&handlerModule.objects); }
    virtual ~ThumbnailHandler()
    {
        free(data);
        InterlockedDecrement(&handlerModule.objects);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIidThumbnailProvider))
            *out = static_cast<IThumbnailProvider*>(this);
        else if (IsEqualIID(iid, IID_IInitializeWithStream))
            *out = static_cast<IInitializeWithStream*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG left = InterlockedDecrement(&references);
        if (left == 0) delete this;
        return (ULONG)left;
    }

    // IInitializeWithStream: reads the whole stream and its name.
    STDMETHODIMP Initialize(IStream* stream, DWORD) override
    {
        if (!stream) return E_INVALIDARG;
        if (initialised) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        STATSTG stat;
        memset(&stat, 0, sizeof stat);
        HRESULT result = stream->Stat(&stat, STATFLAG_DEFAULT);
        if (FAILED(result)) return result;
        if (stat.pwcsName) {
            // The decoder is picked by the name; one the loader cannot take
            // whole leaves the name empty, which no rule accepts.
            if (!WideCharToMultiByte(CP_ACP, 0, stat.pwcsName, -1, name, sizeof name, nullptr, nullptr)) name[0] = 0;
            CoTaskMemFree(stat.pwcsName);
        }
        if (stat.cbSize.QuadPart > LargestThumbnailInput()) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        uint32_t length = (uint32_t)stat.cbSize.QuadPart;
        // One byte more, as the loader's own reader keeps: an empty file
        // still has a block.
        uint8_t* bytes = (uint8_t*)malloc((size_t)length + 1);
        if (!bytes) return E_OUTOFMEMORY;
        ULONG got = 0;
        result = length ? stream->Read(bytes, length, &got) : S_OK;
        if (FAILED(result) || got != length) {
            free(bytes);
            return FAILED(result) ? result : E_FAIL;
        }
        data = bytes;
        size = length;
        initialised = 1;
        return S_OK;
    }

    // IThumbnailProvider: a bitmap whose longer side is at most cx.
    STDMETHODIMP GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override
    {
        if (!bitmap) return E_POINTER;
        *bitmap = nullptr;
        if (!initialised) return E_UNEXPECTED;
        if (cx < 1 || cx > 4096) return E_INVALIDARG;
        // The core takes over its copy of the bytes; this object keeps its
        // own, so that GetThumbnail may be asked again at another size.
        uint8_t* copy = (uint8_t*)malloc((size_t)size + 1);
        if (!copy) return E_OUTOFMEMORY;
        memcpy(copy, data, size);
        HRESULT result = E_FAIL;
        try {
            Thumbnail thumbnail;
            ThumbnailStatus status = MakeThumbnailLocked(name, copy, size, (int)cx, &thumbnail);
            if (status == THUMBNAIL_NO_MEMORY) {
                result = E_OUTOFMEMORY;
            } else if (status == THUMBNAIL_DONE) {
                *bitmap = MakeDibSection(thumbnail);
                result = *bitmap ? S_OK : E_OUTOFMEMORY;
            }
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
        if (alpha) *alpha = WTSAT_RGB;
        return result;
    }
};

struct HandlerFactory : IClassFactory {
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The one factory is static: it lives as long as the DLL.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ThumbnailHandler* handler = new (std::nothrow) ThumbnailHandler;
        if (!handler) return E_OUTOFMEMORY;
        HRESULT result = handler->QueryInterface(iid, out);
        handler->Release();
        return result;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&handlerModule.locks);
        else
            InterlockedDecrement(&handlerModule.locks);
        return S_OK;
    }
};
static HandlerFactory handlerFactory;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        handlerModule.instance = instance;
        InitializeCriticalSection(&handlerModule.coreLock);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&handlerModule.coreLock);
    }
    return TRUE;
}

extern "C" STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_PixmoorThumbnail)) return CLASS_E_CLASSNOTAVAILABLE;
    return handlerFactory.QueryInterface(iid, out);
}

extern "C" STDAPI DllCanUnloadNow()
{
    return handlerModule.objects == 0 && handlerModule.locks == 0 ? S_OK : S_FALSE;
}

// Creates HKCR\path and sets its value (the default value when valueName
// is null) to text. Returns 1, or 0.
static int WriteKeyText(const wchar_t* path, const wchar_t* valueName, const wchar_t* text)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    LONG status = RegSetValueExW(key, valueName, 0, REG_SZ, (const BYTE*)text, (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Counts the subkeys and values of HKCR\path. Returns 1, or 0 when the
// key cannot be opened.
static int CountKeyContents(const wchar_t* path, DWORD* subkeys, DWORD* values)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subkeys, nullptr, nullptr, values, nullptr, nullptr,
                                   nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// 1 when HKCR\path holds no values and no subkeys.
static int KeyIsEmpty(const wchar_t* path)
{
    DWORD subkeys = 0, values = 0;
    return CountKeyContents(path, &subkeys, &values) && subkeys == 0 && values == 0;
}

// The handler key of type's extension: HKCR\.ext\ShellEx\{IThumbnailProvider}.
static void HandlerKeyPath(const ThumbnailType& type, wchar_t* path, int length)
{
    wchar_t extension[16];
    MultiByteToWideChar(CP_ACP, 0, type.extension, -1, extension, 16);
    wnsprintfW(path, length, L"%s\\%s", extension, kThumbnailShellEx);
}

// The class the handler key at path names (its default value), or an empty
// text. Returns 1 when the key exists.
static int HandlerKeyClass(const wchar_t* path, wchar_t* named, LONG bytes)
{
    named[0] = 0;
    return RegQueryValueW(HKEY_CLASSES_ROOT, path, named, &bytes) == ERROR_SUCCESS;
}

// Removes the handler keys that name this class. The ShellEx and extension
// keys above go too when nothing else is left in them; anything else stored
// there stays.
static void RemoveExtensionKeys()
{
    int count;
    const ThumbnailType* types = ThumbnailTypes(&count);
    for (int i = 0; i < count; i++) {
        wchar_t handler[128], named[64];
        HandlerKeyPath(types[i], handler, 128);
        if (!HandlerKeyClass(handler, named, sizeof named) || lstrcmpiW(named, kClsidText) != 0) continue;
        DWORD subkeys = 0, values = 0;
        if (CountKeyContents(handler, &subkeys, &values) && subkeys == 0 && values <= 1) {
            RegDeleteKeyW(HKEY_CLASSES_ROOT, handler);
        } else {
            HKEY key;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, handler, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, nullptr);
                RegCloseKey(key);
            }
            continue;
        }
        // Up the path: ".ext\\ShellEx", then ".ext".
        for (int level = 0; level < 2; level++) {
            wchar_t* cut = wcsrchr(handler, L'\\');
            if (!cut) break;
            *cut = 0;
            if (!KeyIsEmpty(handler) || RegDeleteKeyW(HKEY_CLASSES_ROOT, handler) != ERROR_SUCCESS) break;
        }
    }
}

static void RemoveClassKeys()
{
    wchar_t path[96];
    wnsprintfW(path, 96, L"CLSID\\%s\\InprocServer32", kClsidText);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
    wnsprintfW(path, 96, L"CLSID\\%s", kClsidText);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
}

// regsvr32: the class with its DLL and threading model, and the handler key
// of every extension the program reads. An extension whose handler key
// names another class keeps it: that program's thumbnails stay, and
// unregistering then leaves the key as it found it.
extern "C" STDAPI DllRegisterServer()
{
    wchar_t module[MAX_PATH];
    DWORD length = GetModuleFileNameW(handlerModule.instance, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
    wchar_t path[128];
    wnsprintfW(path, 128, L"CLSID\\%s", kClsidText);
    int ok = WriteKeyText(path, nullptr, kHandlerName);
    wnsprintfW(path, 128, L"CLSID\\%s\\InprocServer32", kClsidText);
    ok = ok && WriteKeyText(path, nullptr, module) && WriteKeyText(path, L"ThreadingModel", L"Apartment");
    int count;
    const ThumbnailType* types = ThumbnailTypes(&count);
    for (int i = 0; ok && i < count; i++) {
        wchar_t named[64];
        HandlerKeyPath(types[i], path, 128);
        if (HandlerKeyClass(path, named, sizeof named) && named[0] && lstrcmpiW(named, kClsidText) != 0) continue;
        ok = WriteKeyText(path, nullptr, kClsidText);
    }
    if (ok) return S_OK;
    RemoveExtensionKeys();
    RemoveClassKeys();
    return SELFREG_E_CLASS;
}

extern "C" STDAPI DllUnregisterServer()
{
    RemoveExtensionKeys();
    RemoveClassKeys();
    return S_OK;
}
