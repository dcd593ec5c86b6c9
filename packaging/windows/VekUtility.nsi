; VekUtility-setup.exe: installs the programs with a Start-menu folder and an uninstaller that
; removes what it installed. Two kinds of install, as the command line chooses:
;   (default, also with /S)  for the current user: %LOCALAPPDATA%\Programs\VekUtility, the user's
;                            Start menu and list of installed programs (HKCU); no administrator
;   /AllUsers                for everyone: Program Files only, the common Start menu, HKLM; needs an
;                            administrator
; There is no folder page: an administrator who picked a folder outside Program Files (C:\VekUtility
; inherits "Authenticated Users: Modify") would leave programs and an uninstaller that any user
; could replace and that then run as administrator. /D= is not taken either, for the same reason.
; Further options: /DesktopShortcut ticks the desktop shortcut (unticked by default).
; Exit codes beside NSIS's own (0 done, 1 cancelled, 2 aborted): 32 when VekUtility.exe or
; vekutil.exe of the install folder is running (silent: nothing is changed), 740 when /AllUsers is
; asked for without an administrator in a silent run.
;
; scripts/windows-build.sh (root CMakeLists.txt) calls makensis with
;   -DSTAGE=<folder>    the programs, as `cmake --install --strip --prefix` leaves them (signed)
;   -DOUTFILE=<file>    the installer to write
;   -DICON=<file>       the programs' icon (VekUtility.ico)
;   -DSIGN=<command>    signs the file it is given (scripts/sign.sh): the uninstaller before it is
;                       packed in, and the installer at the end
;   -DUNINSTALLER_COPY=<file>  where the packed uninstaller is copied to, for the signature check
; and the build folder as an include folder for version.nsh (the project version). This file is
; UTF-8: makensis reads it with -INPUTCHARSET UTF8.
; The user's program folder (%LOCALAPPDATA%\VekUtility: VekConfig.ini and work files) is the
; user's and stays.

Unicode true
; A 64-bit installer: the 32-bit stub does not start where only 64-bit Windows programs run.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "version.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!ifndef STAGE
  !error "makensis needs -DSTAGE=<folder of the installed programs>"
!endif
!ifndef OUTFILE
  !error "makensis needs -DOUTFILE=<installer to write>"
!endif
!ifndef ICON
  !error "makensis needs -DICON=<the programs' icon>"
!endif

!define PRODUCT "VekUtility"
!define PUBLISHER "VekUtility"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define COMMAND_LINE_LINK "VekUtility 命令列.lnk"
!define UNINSTALL_LINK "解除安裝 VekUtility.lnk"
!define DESKTOP_LINK "$DESKTOP\${PRODUCT}.lnk"
; ERROR_SHARING_VIOLATION: a program of the install folder is running.
!define EXIT_PROGRAM_RUNNING 32
; ERROR_ELEVATION_REQUIRED: /AllUsers without an administrator, silent.
!define EXIT_NEEDS_ADMIN 740

; Signed before it is packed, so that the installed uninstaller carries the signature too.
!ifdef SIGN
  !ifdef UNINSTALLER_COPY
    !uninstfinalize '${SIGN} --as uninstall.exe "%1" && cp "%1" "${UNINSTALLER_COPY}"'
  !else
    !uninstfinalize '${SIGN} --as uninstall.exe "%1"'
  !endif
  !finalize '${SIGN} "%1"'
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The default install is the user's own: no elevation prompt. /AllUsers asks for one (.onInit).
RequestExecutionLevel user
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

Page components
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; 1 for the install for all users.
Var AllUsers

; Whether a program of $INSTDIR is running: Windows refuses to open a running program's file for
; writing, which is what replacing or removing it needs. Asks to close it and looks again; a silent
; run ends with EXIT_PROGRAM_RUNNING before anything has changed, and so does Cancel.
!macro WaitUntilProgramsClosed
  ${Do}
    StrCpy $R9 ""
    ${If} ${FileExists} "$INSTDIR\VekUtility.exe"
      ClearErrors
      FileOpen $R8 "$INSTDIR\VekUtility.exe" a
      ${If} ${Errors}
        StrCpy $R9 "VekUtility.exe"
      ${Else}
        FileClose $R8
      ${EndIf}
    ${EndIf}
    ${If} $R9 == ""
    ${AndIf} ${FileExists} "$INSTDIR\vekutil.exe"
      ClearErrors
      FileOpen $R8 "$INSTDIR\vekutil.exe" a
      ${If} ${Errors}
        StrCpy $R9 "vekutil.exe"
      ${Else}
        FileClose $R8
      ${EndIf}
    ${EndIf}
    ${If} $R9 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_PROGRAM_RUNNING}
      Quit
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R9 正在執行中。$\r$\n請先關閉 $R9，再按「重試」。" IDRETRY`
      SetErrorLevel ${EXIT_PROGRAM_RUNNING}
      Quit
    ${EndIf}
  ${Loop}
!macroend

; An install for all users without an administrator: interactive, the installer starts itself again
; with the elevation prompt; silent, it ends with EXIT_NEEDS_ADMIN.
!macro NeedAdministrator PROGRAM ARGUMENTS
  UserInfo::GetAccountType
  Pop $R7
  ${If} $R7 != "Admin"
    SetErrorLevel ${EXIT_NEEDS_ADMIN}
    ${IfNot} ${Silent}
      ExecShell "runas" '"${PROGRAM}"' '${ARGUMENTS}'
    ${EndIf}
    Quit
  ${EndIf}
!macroend

Section "${PRODUCT}" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\bin\vekutil.exe"
  File "${STAGE}\bin\VekUtility.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\VekUtility.lnk" "$INSTDIR\VekUtility.exe"
  ; vekutil is a console program: its entry opens a command prompt in the program's folder.
  CreateShortcut "${MENU_FOLDER}\${COMMAND_LINE_LINK}" "$SYSDIR\cmd.exe" \
    '/K "cd /d "$INSTDIR" && vekutil.exe --help"' "$INSTDIR\vekutil.exe" 0
  CreateShortcut "${MENU_FOLDER}\${UNINSTALL_LINK}" "$INSTDIR\uninstall.exe"

  ; The list of installed programs: the user's (HKCU) or the machine's (HKLM), as the shell
  ; context says.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VEK_VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VekUtility.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KB, as the list of installed programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  IntFmt $R0 "0x%08X" $R0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R0
SectionEnd

Section /o "桌面捷徑" SecDesktop
  CreateShortcut "${DESKTOP_LINK}" "$INSTDIR\VekUtility.exe"
SectionEnd

Section "Uninstall"
  ; The folder goes last: once it is gone, the uninstall is complete.
  Delete "${MENU_FOLDER}\VekUtility.lnk"
  Delete "${MENU_FOLDER}\${COMMAND_LINE_LINK}"
  Delete "${MENU_FOLDER}\${UNINSTALL_LINK}"
  RMDir "${MENU_FOLDER}"
  Delete "${DESKTOP_LINK}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\vekutil.exe"
  Delete "$INSTDIR\VekUtility.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else lies there is not ours.
  RMDir "$INSTDIR"
SectionEnd

; After the sections: .onInit ticks SecDesktop.
Function .onInit
  SetRegView 64
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DesktopShortcut" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ${If} $AllUsers == 1
    !insertmacro NeedAdministrator "$EXEPATH" "/AllUsers"
    SetShellVarContext all
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    SetShellVarContext current
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
  !insertmacro WaitUntilProgramsClosed
FunctionEnd

Function un.onInit
  SetRegView 64
  ; The uninstaller runs from the folder it was installed to: Program Files means the install for
  ; all users.
  ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $AllUsers 1
    !insertmacro NeedAdministrator "$INSTDIR\uninstall.exe" ""
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
  !insertmacro WaitUntilProgramsClosed
FunctionEnd
