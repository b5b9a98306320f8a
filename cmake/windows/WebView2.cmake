# The WebView2 SDK that scripts/windows/webview2/restore brought from NuGet: its header (with the
# EventToken.h that the header asks for by a name the toolchain spells in lower case) and the x64
# loader library, which goes beside the application. Without it the desktop window and the
# application are not built.
set(KESTREL_WEBVIEW2_SDK "" CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(KESTREL_WEBVIEW2_SHIM "" CACHE PATH "The folder holding EventToken.h for the WebView2 header")
if(KESTREL_WEBVIEW2_SDK AND EXISTS ${KESTREL_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  add_library(kestrel_webview2_sdk INTERFACE)
  add_library(kestrel::webview2_sdk ALIAS kestrel_webview2_sdk)
  # A system include folder: the generated header is not held to this tree's warnings.
  target_include_directories(kestrel_webview2_sdk SYSTEM INTERFACE
    ${KESTREL_WEBVIEW2_SDK}/build/native/include ${KESTREL_WEBVIEW2_SHIM})
  target_link_libraries(kestrel_webview2_sdk INTERFACE ole32 oleaut32 uuid)
  set(KESTREL_WEBVIEW2_HEADER ${KESTREL_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  set(KESTREL_WEBVIEW2_LOADER ${KESTREL_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
  set(KESTREL_WINDOWS_WINDOW ON)
else()
  set(KESTREL_WINDOWS_WINDOW OFF)
  message(STATUS "No WebView2 SDK (KESTREL_WEBVIEW2_SDK): the desktop window and the application are not built")
endif()
