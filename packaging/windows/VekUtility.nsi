; VekUtility-setup.exe: installs the programs into Program Files with a Start-menu folder and an
; uninstaller that removes what it installed. scripts/windows-build.sh calls makensis with
;   -DSTAGE=<folder>    the stripped programs, as `cmake --install --strip --prefix` leaves them
;   -DOUTFILE=<file>    the installer to write
; and the build folder as an include folder for version.nsh (the project version). This file is
; UTF-8: makensis reads it with -INPUTCHARSET UTF8.
; The user's program folder (%LOCALAPPDATA%\VekUtility: VekConfig.ini and work files) is the
; user's and stays.

Unicode true
; A 64-bit installer: the 32-bit stub does not start where only 64-bit Windows programs run.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "version.nsh"
!ifndef STAGE
  !error "makensis needs -DSTAGE=<folder of the installed programs>"
!endif
!ifndef OUTFILE
  !error "makensis needs -DOUTFILE=<installer to write>"
!endif

!define PRODUCT "VekUtility"
!define PUBLISHER "VekUtility"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; Program Files and the machine's uninstall list need an administrator.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VEK_VERSION}"
VIAddVersionKey /LANG=1028 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1028 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1028 "FileDescription" "${PRODUCT} 安裝程式"
VIAddVersionKey /LANG=1028 "FileVersion" "${VEK_VERSION}"
VIAddVersionKey /LANG=1028 "ProductVersion" "${VEK_VERSION}"
VIAddVersionKey /LANG=1028 "LegalCopyright" "© ${PUBLISHER}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\TradChinese.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\bin\vekutil.exe"
  CreateDirectory "${MENU_FOLDER}"
  ; vekutil is a console program: its entry opens a command prompt in the program's folder.
  CreateShortcut "${MENU_FOLDER}\VekUtility 命令列.lnk" "$SYSDIR\cmd.exe" \
    '/K "cd /d "$INSTDIR" && vekutil.exe --help"' "$INSTDIR\vekutil.exe" 0

  ; --- the desktop program: taken in as soon as the build leaves it beside vekutil.exe ----------
!if /FileExists "${STAGE}\bin\VekUtility.exe"
  File "${STAGE}\bin\VekUtility.exe"
  CreateShortcut "${MENU_FOLDER}\VekUtility.lnk" "$INSTDIR\VekUtility.exe"
!endif
  ; --- end of the desktop program ---------------------------------------------------------------

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${MENU_FOLDER}\解除安裝 VekUtility.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VEK_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vekutil.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\vekutil.exe"
  Delete "$INSTDIR\VekUtility.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else lies there is not ours.
  RMDir "$INSTDIR"
  Delete "${MENU_FOLDER}\VekUtility 命令列.lnk"
  Delete "${MENU_FOLDER}\VekUtility.lnk"
  Delete "${MENU_FOLDER}\解除安裝 VekUtility.lnk"
  RMDir "${MENU_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
