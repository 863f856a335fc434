; The per-user installer: the program and WebView2Loader.dll into
; %LOCALAPPDATA%\Programs\Tessera, a Start-menu shortcut and an uninstall
; entry under HKCU; no administrator rights. Updates run it silently (/S)
; while the program waits for it: a running tessera.exe cannot be overwritten
; but can be renamed, so the old file steps aside and goes at the next start.
; The uninstaller removes the program and keeps the vault (roaming AppData).
;
;   makensis -DVERSION=0.1.6 -DSOURCE=<folder with the program> -DOUTPUT=<setup.exe> [-DSIGN=<command>] tessera.nsi
;
; An update runs it as `setup.exe /S /D=<folder of the running program>`, so it
; lands where the user installed (or unzipped) Tessera; without /D= it goes
; where the last install went (InstallDirRegKey), else to the default folder.
; With SIGN, the command signs the installer and the uninstaller in place
; (its one argument is the file).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "LogicLib.nsh"

Name "Tessera"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Tessera"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tessera"
VIAddVersionKey /LANG=1033 "CompanyName" "mirefold"
VIAddVersionKey /LANG=1033 "FileDescription" "Tessera Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.mirefold.tessera"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!ifdef SIGN
  ; The uninstaller is written out while the installer is built, and signed
  ; then, before it is compressed into the installer.
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tessera"
  SetOutPath "$INSTDIR"
  ; A running program (an update in progress) keeps its file open: move it aside.
  Delete "$INSTDIR\tessera.exe.old"
  Delete "$INSTDIR\WebView2Loader.dll.old"
  ${If} ${FileExists} "$INSTDIR\tessera.exe"
    Rename "$INSTDIR\tessera.exe" "$INSTDIR\tessera.exe.old"
    Delete /REBOOTOK "$INSTDIR\tessera.exe.old"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\WebView2Loader.dll"
    Rename "$INSTDIR\WebView2Loader.dll" "$INSTDIR\WebView2Loader.dll.old"
    Delete /REBOOTOK "$INSTDIR\WebView2Loader.dll.old"
  ${EndIf}
  SetOverwrite on
  File "${SOURCE}/tessera.exe"
  File "${SOURCE}/WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Tessera.lnk" "$INSTDIR\tessera.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tessera"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "mirefold"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessera.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; The vault in %APPDATA%\com.mirefold.tessera stays.
  Delete "$SMPROGRAMS\Tessera.lnk"
  Delete "$INSTDIR\tessera.exe"
  Delete "$INSTDIR\tessera.exe.old"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader.dll.old"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
