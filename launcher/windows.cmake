# The Windows launcher, Kestrel_Label_Gen.exe: the application, the WebView2 loader library beside
# it (the application imports it at its start, so it must lie in the application's folder), then
# under licenses/ the WebView2 SDK's licence and notices and the licence and notice texts of every
# other third-party component the application carries inside itself.

# KESTREL_WEBVIEW2_LOADER: the x64 WebView2Loader.dll of the WebView2 SDK (NuGet package
# Microsoft.Web.WebView2) that the application is built against, set by cmake/windows/WebView2.cmake
# where the SDK was restored. Its licence and notices are the package's LICENSE.txt and NOTICE.txt.

# Third-party code linked into the Windows application, each with the licence and notice text
# that Debian ships for it (name under licenses/, then the text): the libraries built from
# Debian's source packages (scripts/windows/build-deps installs each package's debian/copyright),
# zlib, and the MinGW-w64 runtime and GCC's runtime libraries (libstdc++, libgcc, with the GCC
# Runtime Library Exception) that the static link puts into every program.
set(windows_doc ${KESTREL_WINDOWS_DEPS}/share/doc)
set(KESTREL_WINDOWS_CARRIED_LICENSES
  pugixml.txt ${windows_doc}/pugixml/copyright
  pcre2.txt ${windows_doc}/pcre2/copyright
  libzip.txt ${windows_doc}/libzip/copyright
  zlib.txt /usr/share/doc/libz-mingw-w64-dev/copyright
  bzip2.txt ${windows_doc}/bzip2/copyright
  libdeflate.txt ${windows_doc}/libdeflate/copyright
  nlohmann-json.txt ${windows_doc}/nlohmann-json3/copyright
  mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright
  gcc-runtime.txt /usr/share/doc/g++-mingw-w64-x86-64-posix/copyright)

# The folder of the NuGet package that holds `loader`: the first one above it with a .nuspec.
function(kestrel_webview2_package_dir loader out)
  get_filename_component(dir "${loader}" DIRECTORY)
  foreach(level RANGE 5)
    file(GLOB nuspec "${dir}/*.nuspec")
    if(nuspec)
      set(${out} "${dir}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

if(TARGET kestrel_app)
  if(NOT KESTREL_WEBVIEW2_LOADER OR NOT EXISTS "${KESTREL_WEBVIEW2_LOADER}")
    message(FATAL_ERROR "Kestrel_Label_Gen.exe carries the WebView2 loader beside the application: set KESTREL_WEBVIEW2_LOADER to the SDK's x64 WebView2Loader.dll (now \"${KESTREL_WEBVIEW2_LOADER}\")")
  endif()
  kestrel_webview2_package_dir("${KESTREL_WEBVIEW2_LOADER}" webview2_package)
  foreach(text LICENSE NOTICE)
    if(NOT EXISTS "${webview2_package}/${text}.txt")
      message(FATAL_ERROR "No ${text}.txt in the WebView2 SDK package of ${KESTREL_WEBVIEW2_LOADER}")
    endif()
  endforeach()
  foreach(word IN LISTS KESTREL_WINDOWS_CARRIED_LICENSES)
    if(word MATCHES "/" AND NOT EXISTS "${word}")
      message(FATAL_ERROR "The licence text ${word} is missing: scripts/build-windows installs the Windows libraries' texts, and Debian's packages the others")
    endif()
  endforeach()
  kestrel_add_launcher(kestrel_launcher
    OUTPUT_NAME Kestrel_Label_Gen
    APPLICATION $<TARGET_FILE:kestrel_app>
    STRIP_DEBUG
    FILES WebView2Loader.dll ${KESTREL_WEBVIEW2_LOADER}
    LICENSES
      WebView2-LICENSE.txt ${webview2_package}/LICENSE.txt
      WebView2-NOTICE.txt ${webview2_package}/NOTICE.txt
      ${KESTREL_WINDOWS_CARRIED_LICENSES}
    DEPENDS kestrel_app)
  # The one file a user downloads: without the launcher's own debug information.
  target_link_options(kestrel_launcher PRIVATE -s)
endif()
