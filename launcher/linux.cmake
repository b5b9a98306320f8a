# The Linux launcher: the application executable and the licence texts, under licenses/, of the
# third-party code the application carries inside itself.

# Third-party code compiled into the application, each with the licence and notice text that
# Debian ships for it, in this order (name under licenses/, then the text).
set(KESTREL_CARRIED_LICENSES
  nlohmann-json.txt /usr/share/doc/nlohmann-json3-dev/copyright)
# Which Debian package each carried text is for. launcher.carried_components traces every header
# the application is compiled from to its package: each must be listed here or below.
set(KESTREL_CARRIED_PACKAGES
  nlohmann-json3-dev=nlohmann-json.txt)
# Packages whose headers only declare what a system shared library provides (or the C and C++
# runtime): the application links these libraries where Debian installs them and carries none.
set(KESTREL_LINKED_PACKAGES
  libc6-dev linux-libc-dev libstdc++-12-dev libgcc-12-dev
  libglib2.0-dev libgtk-3-dev libatk1.0-dev libcairo2-dev libgdk-pixbuf-2.0-dev libharfbuzz-dev
  libpango1.0-dev libfreetype-dev libpng-dev zlib1g-dev libx11-dev
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libsoup-3.0-dev
  libpugixml-dev libzip-dev libpcre2-dev libdeflate-dev libxlsxwriter-dev)

kestrel_add_launcher(kestrel_launcher
  OUTPUT_NAME Kestrel_Label_Gen
  APPLICATION $<TARGET_FILE:kestrel_app>
  STRIP_DEBUG
  LICENSES ${KESTREL_CARRIED_LICENSES}
  DEPENDS kestrel_app)
