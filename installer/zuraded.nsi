; setup.exe of zuraded: puts the plug-in into the terminal's folder and takes it out again.
;
;   makensis -DVERSION=0.1.0+abc1234 -DVERSION_NUMBERS=0.1.0.123 -DSTAGE=<bundle folder>
;            -DOUTFILE=<setup.exe> installer/zuraded.nsi
;
; The rules stay the product's: whether a folder holds the terminal the plug-in is made for,
; and whether an address is one the plug-in takes, are asked of the bundled zuraded.exe
; ("zuraded vet", one line per answer); this script only puts the answers into words.
;
; Silent use (the exit status says why it refused; the reason goes into the log, /LOG=FILE,
; by default %TEMP%\zuraded-setup.log):
;   setup.exe /S [/FEED=HOST[:PORT]] [/CATALOGUE=HOST[:PORT]] [/PROXY=[HOST:PORT]] /D=<folder>
;     0 installed, 1 cancelled, 2 an address refused, 3 not the terminal's folder or not its
;     version, 4 the terminal is running, 5 the folder cannot be written
;   zuraded\uninstall.exe /S [/RESTORE] [/REMOVEINI] [/REMOVELOG]

Unicode true
ManifestDPIAware true
; Rights are asked for only when the chosen folder needs them (see NeedsAdmin).
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | VERSION_NUMBERS | STAGE | OUTFILE
  !error "give -DVERSION, -DVERSION_NUMBERS, -DSTAGE and -DOUTFILE"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zuraded"
!define OWN "zuraded"  ; the folder of our extras inside the terminal's folder
!define BACKUP "${OWN}\backup"
; The terminal's files the plug-in rewrites, as they were before the first installation.
!define LISTS "userdata\SelfData"

Name "zuraded"
OutFile "${OUTFILE}"
BrandingText "zuraded ${VERSION}"
InstallDir ""
ShowInstDetails show
ShowUninstDetails show

Var FeedValue       ; the servers page's values
Var CatalogueValue
Var ProxyValue
Var IniFeed         ; the values zuraded.ini of the folder has (or the example's)
Var IniCatalogue
Var IniProxy
Var GivenFeed       ; silent: 1 when the option was given
Var GivenCatalogue
Var GivenProxy
Var FeedField
Var CatalogueField
Var ProxyField
Var FeedReason
Var CatalogueReason
Var ProxyReason
Var VetOut          ; zuraded vet's lines
Var Key             ; FindAnswer: the key asked for
Var Answer          ; FindAnswer: the rest of its line
Var Word            ; NextWord: the first word of Answer, which keeps the rest
Var Reason          ; a refusal in the user's words; empty when none
Var SetupLog
Var Elevated        ; 1 in the instance started with administrator rights

!define MUI_ICON "../resources/zuraded.ico"
!define MUI_UNICON "../resources/zuraded.ico"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "$(welcome_text)"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenElevated
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "$(dir_title)"
!define MUI_PAGE_HEADER_SUBTEXT "$(dir_subtitle)"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(dir_top)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(dir_box)"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenElevated
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom ServersPage ServersLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(finish_text)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of every system that is not Chinese.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include "texts.nsh"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "zuraded"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "zuraded setup: installs the plug-in into the terminal's folder"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "zuraded-${VERSION}-setup.exe"
VIAddVersionKey /LANG=${LANG_ENGLISH} "InternalName" "zuraded-setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "zuraded"

; ---- shared helpers ---------------------------------------------------------------------

; A line of the setup log (UTF-16 with its mark, as Notepad reads it on any system), and in
; the details of the progress page.
!macro ZR_LOG text
  DetailPrint "${text}"
  Push "${text}"
  Call SetupLogLine
!macroend

Function SetupLogLine
  Exch $0
  Push $1
  Push $2
  FileOpen $1 "$SetupLog" a
  FileSeek $1 0 END $2
  ${If} $2 == 0
    FileWriteUTF16LE /BOM $1 "$0$\r$\n"
  ${Else}
    FileWriteUTF16LE $1 "$0$\r$\n"
  ${EndIf}
  FileClose $1
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Ends the installation with an exit status and the reason, shown unless silent.
!macro ZR_REFUSE status text
  !insertmacro ZR_LOG "${text}"
  MessageBox MB_ICONSTOP|MB_OK "${text}" /SD IDOK
  SetErrorLevel ${status}
  Quit
!macroend

; $Answer = the rest of the line of zuraded vet's output that starts with "$Key "; empty
; when no line does.
Function FindAnswer
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $Answer ""
  StrCpy $0 "$\n$VetOut"
  StrLen $1 "$\n$Key "
  StrCpy $2 0
  find:
    StrCpy $3 $0 $1 $2
    StrCmp $3 "" done
    StrCmp $3 "$\n$Key " found
    IntOp $2 $2 + 1
    Goto find
  found:
    IntOp $2 $2 + $1
  copy:
    StrCpy $3 $0 1 $2
    StrCmp $3 "" done
    StrCmp $3 "$\r" done
    StrCmp $3 "$\n" done
    StrCpy $Answer "$Answer$3"
    IntOp $2 $2 + 1
    Goto copy
  done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $Word = the first word of $Answer; $Answer keeps what follows its space.
Function NextWord
  Push $0
  Push $1
  StrCpy $Word ""
  StrCpy $0 0
  loop:
    StrCpy $1 $Answer 1 $0
    StrCmp $1 "" last
    StrCmp $1 " " split
    IntOp $0 $0 + 1
    Goto loop
  split:
    StrCpy $Word $Answer $0
    IntOp $0 $0 + 1
    StrCpy $Answer $Answer "" $0
    Goto done
  last:
    StrCpy $Word $Answer
    StrCpy $Answer ""
  done:
  Pop $1
  Pop $0
FunctionEnd

; Runs zuraded vet on the folder $0: $VetOut its lines, $1 its exit status ("error" when it
; could not be run).
Function Vet
  nsExec::ExecToStack '"$PLUGINSDIR\zuraded.exe" vet --run-dir "$0"'
  Pop $1
  Pop $VetOut
FunctionEnd

; $Reason = why $INSTDIR is refused, in the user's words; empty when the plug-in's host
; check passes there.
Function HostCheck
  StrCpy $Reason ""
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
  ${OrIf} $INSTDIR == ""
    StrCpy $Reason "$(no_folder)"
    Return
  ${EndIf}
  StrCpy $0 $INSTDIR
  Call Vet
  StrCpy $Key "host"
  Call FindAnswer
  Call NextWord
  ${If} $Word == "ok"
    Return
  ${ElseIf} $Word != "refused"
    StrCpy $R1 "$1"
    StrCpy $Reason "$(no_answer)"
    Return
  ${EndIf}
  Call NextWord
  StrCpy $0 $Word
  Call NextWord
  StrCpy $R1 $Word
  Call NextWord
  StrCpy $R2 $Word
  ${If} $0 == "sentinel"
    StrCpy $Reason "$(host_not_for)$(host_sentinel)"
  ${ElseIf} $0 == "browser-size"
    StrCpy $Reason "$(host_not_for)$(host_size)"
  ${Else}
    StrCpy $Reason "$(host_missing)"
  ${EndIf}
FunctionEnd

; $Reason = why the value of $Key is refused, from its line in $VetOut; empty when it is not.
Function AddressReason
  StrCpy $Reason ""
  Call FindAnswer
  Call NextWord
  StrCmp $Word "refused" 0 done
  Call NextWord
  StrCpy $R1 $Answer  ; the character, where the problem names one
  ${Switch} $Word
    ${Case} "empty-host"
      StrCpy $Reason "$(addr_empty_host)"
      ${Break}
    ${Case} "url"
      StrCpy $Reason "$(addr_url)"
      ${Break}
    ${Case} "fullwidth-colon"
      StrCpy $Reason "$(addr_fullwidth_colon)"
      ${Break}
    ${Case} "fullwidth-digit"
      StrCpy $Reason "$(addr_fullwidth_digit)"
      ${Break}
    ${Case} "space"
      StrCpy $Reason "$(addr_space)"
      ${Break}
    ${Case} "not-ascii"
      StrCpy $Reason "$(addr_not_ascii)"
      ${Break}
    ${Case} "bad-character"
      StrCpy $Reason "$(addr_bad_character)"
      ${Break}
    ${Case} "no-port"
      StrCpy $Reason "$(addr_no_port)"
      ${Break}
    ${Case} "bad-port"
      StrCpy $Reason "$(addr_bad_port)"
      ${Break}
    ${Case} "port-range"
      StrCpy $Reason "$(addr_port_range)"
      ${Break}
    ${Default}
      StrCpy $Reason "$(addr_refused)"
  ${EndSwitch}
  done:
FunctionEnd

; Asks zuraded vet about the values as they would stand in zuraded.ini, written the way they
; will be (the system's profile functions, in the encoding the plug-in reads). In silent use
; only the values given as options.
Function VetAddresses
  CreateDirectory "$PLUGINSDIR\try"
  Delete "$PLUGINSDIR\try\zuraded.ini"
  ${If} ${Silent}
    StrCmp $GivenFeed 1 0 +2
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "servers" "feed_server_address" $FeedValue
    StrCmp $GivenCatalogue 1 0 +2
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "servers" "catalogue_server_address" $CatalogueValue
    StrCmp $GivenProxy 1 0 +2
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "feed" "proxy" $ProxyValue
  ${Else}
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "servers" "feed_server_address" $FeedValue
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "servers" "catalogue_server_address" $CatalogueValue
    WriteINIStr "$PLUGINSDIR\try\zuraded.ini" "feed" "proxy" $ProxyValue
  ${EndIf}
  FlushINI "$PLUGINSDIR\try\zuraded.ini"
  StrCpy $0 "$PLUGINSDIR\try"
  Call Vet
FunctionEnd

; $R1 = name when $INSTDIR\name is held by a running program: opening it for writing, shared
; with nobody, fails for a library the terminal has loaded and for a program that runs.
!macro ZR_HELD name
  ${If} ${FileExists} "$INSTDIR\${name}"
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${name}", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r3'
    ${If} $3 P= -1
      StrCpy $R1 "${name}"
    ${Else}
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
  ${EndIf}
!macroend

; 1 in $0 when this process cannot write into $INSTDIR (and could with administrator rights).
Function NeedsAdmin
  StrCpy $0 0
  SetDetailsPrint none  ; the trial file is no news for the user
  ClearErrors
  FileOpen $1 "$INSTDIR\zuraded-setup-test.tmp" w
  ${If} ${Errors}
    StrCpy $0 1
  ${Else}
    FileClose $1
    Delete "$INSTDIR\zuraded-setup-test.tmp"
  ${EndIf}
  SetDetailsPrint both
FunctionEnd

; Reads the three addresses of zuraded.ini in $0 into the Ini* variables.
Function ReadAddresses
  ReadINIStr $IniFeed "$0" "servers" "feed_server_address"
  ReadINIStr $IniCatalogue "$0" "servers" "catalogue_server_address"
  ReadINIStr $IniProxy "$0" "feed" "proxy"
FunctionEnd

; The value of option $0 ("/FEED=") in the command line's parameters: $1 the value, up to
; the next space; $2 1 when the option was given. (FileFunc's GetOptions takes each '/' for
; the start of an option, which cuts "http://..." short: the installer must see it whole to
; say what is wrong with it.)
Function OptionValue
  Push $3
  Push $4
  Push $5
  ${GetParameters} $3
  StrCpy $3 " $3 "
  StrCpy $2 0
  StrCpy $1 ""
  StrLen $4 " $0"
  StrCpy $5 0
  find:
    StrCpy $R8 $3 $4 $5
    StrCmp $R8 "" done
    StrCmp $R8 " $0" found  ; StrCmp ignores case, as options do
    IntOp $5 $5 + 1
    Goto find
  found:
    StrCpy $2 1
    IntOp $5 $5 + $4
  copy:
    StrCpy $R8 $3 1 $5
    StrCmp $R8 " " done
    StrCmp $R8 "" done
    StrCpy $1 "$1$R8"
    IntOp $5 $5 + 1
    Goto copy
  done:
  Pop $5
  Pop $4
  Pop $3
FunctionEnd

; ---- the installer ----------------------------------------------------------------------

Function .onInit
  InitPluginsDir
  File "/oname=$PLUGINSDIR\zuraded.exe" "${STAGE}/zuraded.exe"
  File "/oname=$PLUGINSDIR\zuraded.ini" "${STAGE}/zuraded.ini"
  ${GetParameters} $R0
  StrCpy $SetupLog "$TEMP\zuraded-setup.log"
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $1
  ${IfNot} ${Errors}
    StrCpy $SetupLog $1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $1
  ${IfNot} ${Errors}
    StrCpy $Elevated 1
  ${EndIf}
  ; The folder of an earlier installation, unless one was given.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKCU "${UNINST_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINST_KEY}" "InstallLocation"
  ${EndIf}
  StrCpy $0 "/FEED="
  Call OptionValue
  StrCpy $FeedValue $1
  StrCpy $GivenFeed $2
  StrCpy $0 "/CATALOGUE="
  Call OptionValue
  StrCpy $CatalogueValue $1
  StrCpy $GivenCatalogue $2
  StrCpy $0 "/PROXY="
  Call OptionValue
  StrCpy $ProxyValue $1
  StrCpy $GivenProxy $2
FunctionEnd

Function SkipWhenElevated
  StrCmp $Elevated 1 0 +2
  Abort
FunctionEnd

Function FolderLeave
  Call HostCheck
  ${If} $Reason != ""
    MessageBox MB_ICONSTOP|MB_OK "$Reason$(host_nothing_copied)"
    Abort
  ${EndIf}
  Call NeedsAdmin
  ${If} $0 == 1
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
      MessageBox MB_ICONSTOP|MB_OK "$(cannot_write)"
      Abort
    ${EndIf}
    MessageBox MB_ICONINFORMATION|MB_OKCANCEL "$(needs_admin)" IDOK elevate
    Abort
    elevate:
    ; The same setup with administrator rights goes on from the servers page; this one
    ; ends with its exit status.
    System::Call '*(i 60, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w "/ELEVATED /D=$INSTDIR", p 0, i 1, p 0, p 0, p 0, p 0, p 0, p 0, p 0) p.r2'
    System::Call 'shell32::ShellExecuteExW(p r2) i.r3'
    ${If} $3 == 0
      System::Free $2
      Abort
    ${EndIf}
    System::Call '*$2(i, i, p, p, p, p, p, i, p, p, p, p, p, p, p .r4)'
    System::Free $2
    HideWindow
    System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r4, *i .r5)'
    System::Call 'kernel32::CloseHandle(p r4)'
    SetErrorLevel $5
    Quit
  ${EndIf}
FunctionEnd

Function ServersPage
  ; The values of the folder's zuraded.ini, or for a first installation the example's.
  StrCpy $0 "$INSTDIR\zuraded.ini"
  ${IfNot} ${FileExists} $0
    StrCpy $0 "$PLUGINSDIR\zuraded.ini"
  ${EndIf}
  Call ReadAddresses
  StrCpy $FeedValue $IniFeed
  StrCpy $CatalogueValue $IniCatalogue
  StrCpy $ProxyValue $IniProxy

  !insertmacro MUI_HEADER_TEXT "$(servers_title)" "$(servers_subtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 20u "$(servers_intro)"
  Pop $0
  ${NSD_CreateLabel} 0 24u 100% 10u "$(feed_label)"
  Pop $0
  ${NSD_CreateText} 0 35u 100% 12u "$FeedValue"
  Pop $FeedField
  ${NSD_CreateLabel} 0 49u 100% 10u ""
  Pop $FeedReason
  ${NSD_CreateLabel} 0 62u 100% 10u "$(catalogue_label)"
  Pop $0
  ${NSD_CreateText} 0 73u 100% 12u "$CatalogueValue"
  Pop $CatalogueField
  ${NSD_CreateLabel} 0 87u 100% 10u ""
  Pop $CatalogueReason
  ${NSD_CreateLabel} 0 100u 100% 10u "$(proxy_label)"
  Pop $0
  ${NSD_CreateText} 0 111u 100% 12u "$ProxyValue"
  Pop $ProxyField
  ${NSD_CreateLabel} 0 125u 100% 10u ""
  Pop $ProxyReason
  SetCtlColors $FeedReason 0xC00000 transparent
  SetCtlColors $CatalogueReason 0xC00000 transparent
  SetCtlColors $ProxyReason 0xC00000 transparent
  ${NSD_OnChange} $FeedField ServersChanged
  ${NSD_OnChange} $CatalogueField ServersChanged
  ${NSD_OnChange} $ProxyField ServersChanged
  Call ShowAddressReasons
  nsDialogs::Show
FunctionEnd

; A change of a field is asked of the product as soon as the typing pauses (a third of a
; second), and the reasons are shown under the fields.
Function ServersChanged
  Pop $0
  GetFunctionAddress $0 ServersPaused
  nsDialogs::KillTimer $0
  nsDialogs::CreateTimer $0 300
FunctionEnd

Function ServersPaused
  GetFunctionAddress $0 ServersPaused
  nsDialogs::KillTimer $0
  Call ShowAddressReasons
FunctionEnd

; A reason under its field; hidden and shown again so that the old text is erased behind
; the transparent label.
!macro ZR_SHOW_REASON label
  ${NSD_SetText} ${label} $Reason
  ShowWindow ${label} ${SW_HIDE}
  ShowWindow ${label} ${SW_SHOW}
!macroend

; $0: 1 when some value is refused.
Function ShowAddressReasons
  ${NSD_GetText} $FeedField $FeedValue
  ${NSD_GetText} $CatalogueField $CatalogueValue
  ${NSD_GetText} $ProxyField $ProxyValue
  Call VetAddresses
  StrCpy $R9 0
  StrCpy $Key "feed_server_address"
  Call AddressReason
  !insertmacro ZR_SHOW_REASON $FeedReason
  StrCmp $Reason "" +2
  StrCpy $R9 1
  StrCpy $Key "catalogue_server_address"
  Call AddressReason
  !insertmacro ZR_SHOW_REASON $CatalogueReason
  StrCmp $Reason "" +2
  StrCpy $R9 1
  StrCpy $Key "proxy"
  Call AddressReason
  !insertmacro ZR_SHOW_REASON $ProxyReason
  StrCmp $Reason "" +2
  StrCpy $R9 1
  StrCpy $0 $R9
FunctionEnd

Function ServersLeave
  GetFunctionAddress $0 ServersPaused
  nsDialogs::KillTimer $0
  Call ShowAddressReasons
  ${If} $0 == 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(servers_fix)"
    Abort
  ${EndIf}
FunctionEnd

; In silent use: refuses a value given as an option that the plug-in would not take.
!macro ZR_SILENT_ADDRESS given key option value
  ${If} ${given} == 1
    StrCpy $Key "${key}"
    Call AddressReason
    ${If} $Reason != ""
      StrCpy $R2 "${option}"
      StrCpy $R3 "${value}"
      !insertmacro ZR_REFUSE 2 "$(refused_option)$Reason"
    ${EndIf}
  ${EndIf}
!macroend

; Backs up, once, the terminal's files the plug-in rewrites, as they are before its first
; installation: the folder is made whole under another name and then renamed, so that a
; backup that is there is complete. A file missing from it was not there.
!macro ZR_BACKUP_FILE relative
  IfFileExists "$INSTDIR\${relative}" 0 +2
  CopyFiles /SILENT "$INSTDIR\${relative}" "$INSTDIR\${BACKUP}.tmp\${relative}"
!macroend

Function Backup
  ${If} ${FileExists} "$INSTDIR\${BACKUP}\*.*"
    Return
  ${EndIf}
  RMDir /r "$INSTDIR\${BACKUP}.tmp"
  CreateDirectory "$INSTDIR\${BACKUP}.tmp\${LISTS}"
  !insertmacro ZR_BACKUP_FILE "${LISTS}\行业.str"
  !insertmacro ZR_BACKUP_FILE "${LISTS}\概念.str"
  !insertmacro ZR_BACKUP_FILE "${LISTS}\地域.str"
  !insertmacro ZR_BACKUP_FILE "${LISTS}\评级.str"
  !insertmacro ZR_BACKUP_FILE "${LISTS}\主题.str"
  !insertmacro ZR_BACKUP_FILE "点播配置.ini"
  Rename "$INSTDIR\${BACKUP}.tmp" "$INSTDIR\${BACKUP}"
  DetailPrint "$(backup_done)"
FunctionEnd

; Writes the addresses into zuraded.ini where they differ from what it holds: every other
; key, note and byte of the file stays as it was.
!macro ZR_WRITE_ADDRESS section key value old
  StrCmp "${value}" "${old}" +2
  WriteINIStr "$INSTDIR\zuraded.ini" "${section}" "${key}" "${value}"
!macroend

Section "zuraded"
  ${If} ${Silent}
    ${If} $GivenFeed$GivenCatalogue$GivenProxy != "000"
      Call VetAddresses
      !insertmacro ZR_SILENT_ADDRESS $GivenFeed "feed_server_address" "/FEED" $FeedValue
      !insertmacro ZR_SILENT_ADDRESS $GivenCatalogue "catalogue_server_address" "/CATALOGUE" $CatalogueValue
      !insertmacro ZR_SILENT_ADDRESS $GivenProxy "proxy" "/PROXY" $ProxyValue
    ${EndIf}
  ${EndIf}
  ; The folder again, whatever the pages did (silent, or the instance with rights).
  Call HostCheck
  ${If} $Reason != ""
    !insertmacro ZR_REFUSE 3 "$Reason$(host_nothing_copied)"
  ${EndIf}
  Call NeedsAdmin
  ${If} $0 == 1
    !insertmacro ZR_REFUSE 5 "$(cannot_write)"
  ${EndIf}
  retry:
  StrCpy $R1 ""
  !insertmacro ZR_HELD "zuraded.exe"
  !insertmacro ZR_HELD "zuraded.dll"
  ${If} $R1 != ""
    ${IfNot} ${Silent}
      MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$(running)" IDRETRY retry
    ${EndIf}
    !insertmacro ZR_REFUSE 4 "$(running_silent)$(host_nothing_copied)"
  ${EndIf}

  Call Backup
  SetOutPath "$INSTDIR"
  File "${STAGE}/zuraded.dll"
  File "${STAGE}/zuraded.exe"
  ${If} ${FileExists} "$INSTDIR\zuraded.ini"
    StrCpy $0 "$INSTDIR\zuraded.ini"
  ${Else}
    File "${STAGE}/zuraded.ini"
    StrCpy $0 "$PLUGINSDIR\zuraded.ini"
  ${EndIf}
  Call ReadAddresses
  ${IfNot} ${Silent}
  ${OrIf} $GivenFeed == 1
    !insertmacro ZR_WRITE_ADDRESS "servers" "feed_server_address" $FeedValue $IniFeed
  ${EndIf}
  ${IfNot} ${Silent}
  ${OrIf} $GivenCatalogue == 1
    !insertmacro ZR_WRITE_ADDRESS "servers" "catalogue_server_address" $CatalogueValue $IniCatalogue
  ${EndIf}
  ${IfNot} ${Silent}
  ${OrIf} $GivenProxy == 1
    !insertmacro ZR_WRITE_ADDRESS "feed" "proxy" $ProxyValue $IniProxy
  ${EndIf}
  FlushINI "$INSTDIR\zuraded.ini"

  SetOutPath "$INSTDIR\${OWN}"
  File "${STAGE}/README.txt"
  File "${STAGE}/INSTALL.txt"
  WriteUninstaller "$INSTDIR\${OWN}\uninstall.exe"

  ; Shortcuts and the uninstall entry for everybody when installed with administrator
  ; rights, for this user otherwise.
  UserInfo::GetAccountType
  Pop $1
  ${If} $1 == "Admin"
    SetShellVarContext all
  ${EndIf}
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\zuraded"
  CreateShortcut "$SMPROGRAMS\zuraded\$(shortcut_check).lnk" "$SYSDIR\cmd.exe" \
    '/c ""$INSTDIR\zuraded.exe" check --run-dir "$INSTDIR" & pause"' "$INSTDIR\zuraded.dll" 0
  CreateShortcut "$SMPROGRAMS\zuraded\$(shortcut_uninstall).lnk" "$INSTDIR\${OWN}\uninstall.exe"

  ${GetSize} "$INSTDIR" "/M=zuraded.* /S=0K /G=0" $2 $3 $4
  ${GetSize} "$INSTDIR\${OWN}" "/S=0K" $5 $3 $4
  IntOp $2 $2 + $5
  ; SHCTX: HKLM after SetShellVarContext all, HKCU otherwise.
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "zuraded"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\zuraded.dll,0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${OWN}\uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${OWN}\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $2
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  !insertmacro ZR_LOG "zuraded ${VERSION}: $INSTDIR"
SectionEnd

; ---- the uninstaller ----------------------------------------------------------------------

Var UnRestore
Var UnRemoveIni
Var UnRemoveLog

Function un.onInit
  ${GetParameters} $R0
  StrCpy $UnRestore 0
  StrCpy $UnRemoveIni 0
  StrCpy $UnRemoveLog 0
  ClearErrors
  ${GetOptions} $R0 "/RESTORE" $1
  IfErrors +2
  StrCpy $UnRestore 1
  ClearErrors
  ${GetOptions} $R0 "/REMOVEINI" $1
  IfErrors +2
  StrCpy $UnRemoveIni 1
  ClearErrors
  ${GetOptions} $R0 "/REMOVELOG" $1
  IfErrors +2
  StrCpy $UnRemoveLog 1
  ; The uninstaller lives in <terminal>\zuraded.
  ${GetParent} "$INSTDIR" $INSTDIR
  ; A folder that needs administrator rights: the uninstaller again, with them.
  ClearErrors
  FileOpen $1 "$INSTDIR\${OWN}\zuraded-setup-test.tmp" w
  ${If} ${Errors}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ${GetParameters} $R0
      ExecShell "runas" "$INSTDIR\${OWN}\uninstall.exe" $R0
      Quit
    ${EndIf}
  ${Else}
    FileClose $1
    Delete "$INSTDIR\${OWN}\zuraded-setup-test.tmp"
  ${EndIf}
FunctionEnd

; Puts a backed-up file back; one that was not there before the first installation is
; removed, as the plug-in made it.
!macro ZR_RESTORE_FILE relative
  ${If} ${FileExists} "$INSTDIR\${BACKUP}\${relative}"
    CopyFiles /SILENT "$INSTDIR\${BACKUP}\${relative}" "$INSTDIR\${relative}"
  ${Else}
    Delete "$INSTDIR\${relative}"
  ${EndIf}
!macroend

Section "Uninstall"
  retry:
  StrCpy $R1 ""
  !insertmacro ZR_HELD "zuraded.exe"
  !insertmacro ZR_HELD "zuraded.dll"
  ${If} $R1 != ""
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$(un_running)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 4
    Quit
  ${EndIf}

  ${If} ${FileExists} "$INSTDIR\${BACKUP}\*.*"
    ${IfNot} ${Silent}
      MessageBox MB_ICONQUESTION|MB_YESNO "$(un_restore)" IDNO +2
      StrCpy $UnRestore 1
    ${EndIf}
    ${If} $UnRestore == 1
      !insertmacro ZR_RESTORE_FILE "${LISTS}\行业.str"
      !insertmacro ZR_RESTORE_FILE "${LISTS}\概念.str"
      !insertmacro ZR_RESTORE_FILE "${LISTS}\地域.str"
      !insertmacro ZR_RESTORE_FILE "${LISTS}\评级.str"
      !insertmacro ZR_RESTORE_FILE "${LISTS}\主题.str"
      !insertmacro ZR_RESTORE_FILE "点播配置.ini"
      RMDir /r "$INSTDIR\${BACKUP}"
    ${EndIf}
  ${EndIf}

  ; The plug-in's log, where zuraded.ini names one (relative to the terminal's folder or a
  ; full path), with its rotated predecessor.
  ReadINIStr $R1 "$INSTDIR\zuraded.ini" "log" "file"
  ${If} $R1 != ""
    StrCpy $0 $R1 1 1
    StrCpy $1 $R1 1
    ${If} $0 != ":"
    ${AndIf} $1 != "\"
      StrCpy $R1 "$INSTDIR\$R1"
    ${EndIf}
    ${If} ${FileExists} $R1
      ${IfNot} ${Silent}
        MessageBox MB_ICONQUESTION|MB_YESNO "$(un_remove_log)" IDNO +2
        StrCpy $UnRemoveLog 1
      ${EndIf}
      ${If} $UnRemoveLog == 1
        Delete $R1
        Delete "$R1.1"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\zuraded.ini"
    ${IfNot} ${Silent}
      MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "$(un_remove_ini)" IDNO +2
      StrCpy $UnRemoveIni 1
    ${EndIf}
    ${If} $UnRemoveIni == 1
      Delete "$INSTDIR\zuraded.ini"
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\zuraded.dll"
  Delete "$INSTDIR\zuraded.exe"
  Delete "$INSTDIR\zuraded.lock"
  Delete "$INSTDIR\zuraded.status"
  Delete "$INSTDIR\${OWN}\README.txt"
  Delete "$INSTDIR\${OWN}\INSTALL.txt"
  Delete "$INSTDIR\${OWN}\uninstall.exe"
  RMDir "$INSTDIR\${OWN}"

  ; The shortcuts and the entry where this installation made them.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKLM "${UNINST_KEY}"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINST_KEY}"
  ${EndIf}
  ; Both places: the language of the shortcuts' names may differ from this run's.
  ${ForEach} $0 0 1 + 1
    StrCmp $0 0 0 +2
    SetShellVarContext current
    StrCmp $0 1 0 +2
    SetShellVarContext all
    Delete "$SMPROGRAMS\zuraded\*.lnk"
    RMDir "$SMPROGRAMS\zuraded"
  ${Next}
  DetailPrint "$(un_kept_data)"
SectionEnd
