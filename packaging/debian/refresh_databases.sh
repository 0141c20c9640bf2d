# Rebuilds the desktop's caches of applications, link handlers, MIME types and icons.
# A tool that is not installed has no cache to rebuild; a failing one must not fail the
# package's installation or removal.
refresh_desktop_databases() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q @LOMIS_DATA_DIR@/applications || true
  fi
  if command -v update-mime-database >/dev/null 2>&1 && [ -d @LOMIS_DATA_DIR@/mime/packages ]; then
    update-mime-database @LOMIS_DATA_DIR@/mime || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f @LOMIS_DATA_DIR@/icons/hicolor/index.theme ]; then
    gtk-update-icon-cache -q -f @LOMIS_DATA_DIR@/icons/hicolor || true
  fi
}
