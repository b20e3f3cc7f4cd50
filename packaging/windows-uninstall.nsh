; What the uninstaller does before it deletes the programs, and once
; everything it installed is gone, so that it leaves nothing behind
; (included into CPack's installer script by cmake/windows-packaging.cmake,
; which defines DEMOS_VENDOR_KEY and calls un.DemosEndRunningDemos first).
;
; A demo still running keeps its program file from being deleted. The
; uninstaller ends every demo window first (the class DemoWindow: also of a
; ZIP's copy) as the session's end does (WM_ENDSESSION: the demo puts the
; display's mode back and exits), then waits for the programs' files to be
; free. Where one stays in use, it stops before deleting anything, saying
; so (in silent mode, exit code 2).
;
; CPack's uninstaller removes its own registry key below the vendor's, not
; the vendor's key it made for it. And to remove the installation folder,
; the uninstaller NSIS writes runs as a copy of itself in
; $TEMP\~nsuA.tmp\Un.exe, which it marks to be deleted at the next restart
; (PendingFileRenameOperations) as a running program cannot delete itself:
; until then the copy, its folder and those marks stay. Here the marks are
; taken back and a cmd without a window deletes the copy and its folder as
; soon as the copy has ended.

!include LogicLib.nsh

!define DEMOS_PENDING_KEY "SYSTEM\CurrentControlSet\Control\Session Manager"
!define DEMOS_PENDING_VALUE "PendingFileRenameOperations"

; Drops from the restart's list of files to rename or delete (pairs of
; strings: a path as \??\C:\..., then its new name or an empty one) the
; pairs whose path is $EXEDIR or inside it, and the value itself when
; nothing else is left in it.
Function un.DemosForgetRestartDeletes
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $9 "\??\$EXEDIR"
  StrLen $8 $9
  ; HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${DEMOS_PENDING_KEY}", i 0, i 3, *p .r0) i .r1'
  ${If} $1 = 0
    System::Call 'advapi32::RegQueryValueExW(p r0, w "${DEMOS_PENDING_VALUE}", p 0, *i .r2, p 0, *i 0 r3) i .r1'
    ${If} $1 = 0
    ${AndIf} $2 = 7 ; REG_MULTI_SZ
      IntOp $3 $3 + 4 ; room for the terminating nulls of a value that lacks them
      System::Alloc $3
      Pop $4
      System::Alloc $3
      Pop $5
      System::Call 'kernel32::RtlZeroMemory(p r4, p r3)'
      System::Call 'advapi32::RegQueryValueExW(p r0, w "${DEMOS_PENDING_VALUE}", p 0, p 0, p r4, *i r3) i .r1'
      ${If} $1 = 0
        StrCpy $6 $4 ; the pair read
        StrCpy $7 $5 ; where the next pair kept goes
        ${Do}
          System::Call 'kernel32::lstrlenW(p r6) i .r1'
          ${If} $1 = 0
            ${Break}
          ${EndIf}
          System::Call 'kernel32::lstrcpynW(w .r2, p r6, i ${NSIS_MAX_STRLEN})'
          ; the pair's end: past the path's null and the new name's
          IntOp $1 $1 + 1
          IntOp $1 $1 * 2
          IntPtrOp $1 $6 + $1
          System::Call 'kernel32::lstrlenW(p r1) i .r3'
          IntOp $3 $3 + 1
          IntOp $3 $3 * 2
          IntPtrOp $1 $1 + $3
          StrCpy $3 $2 $8
          StrCpy $2 $2 1 $8 ; what follows the prefix: nothing, or "\" inside it
          ${If} $3 == $9
          ${AndIf} $2 == ""
            ; the folder itself: dropped
          ${ElseIf} $3 == $9
          ${AndIf} $2 == "\"
            ; inside it: dropped
          ${Else}
            IntPtrOp $2 $1 - $6
            System::Call 'kernel32::RtlMoveMemory(p r7, p r6, p r2)'
            IntPtrOp $7 $7 + $2
          ${EndIf}
          StrCpy $6 $1
        ${Loop}
        IntPtrOp $2 $7 - $5
        ${If} $2 = 0
          System::Call 'advapi32::RegDeleteValueW(p r0, w "${DEMOS_PENDING_VALUE}")'
        ${Else}
          System::Call 'kernel32::RtlZeroMemory(p r7, p 2)'
          IntOp $2 $2 + 2
          System::Call 'advapi32::RegSetValueExW(p r0, w "${DEMOS_PENDING_VALUE}", i 0, i 7, p r5, i r2)'
        ${EndIf}
      ${EndIf}
      System::Free $4
      System::Free $5
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r0)'
  ${EndIf}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Starts a hidden cmd that deletes this program and its folder (if then
; empty) as soon as it has ended: tries for two minutes, once a second (a
; ping's wait, on every Windows). Detached: no console is made for it.
Function un.DemosDeleteSelfOnceEnded
  Push $0
  Push $1
  Push $2
  Push $3
  System::Alloc 104 ; STARTUPINFOW, zeroed
  Pop $0
  System::Call '*$0(i 104)'
  System::Alloc 24 ; PROCESS_INFORMATION
  Pop $1
  StrCpy $3 `"$SYSDIR\cmd.exe" /d /q /c "for /l %i in (1,1,120) do (del /f /q "$EXEPATH" 2>nul & if not exist "$EXEPATH" (rd "$EXEDIR" 2>nul & exit 0) else (ping -n 2 127.0.0.1 >nul 2>&1 ))"`
  ; DETACHED_PROCESS; in $TEMP, as the folder it removes must not be its own.
  System::Call 'kernel32::CreateProcessW(p 0, w r3, p 0, p 0, i 0, i 0x8, p 0, w "$TEMP", p r0, p r1) i .r2'
  ${If} $2 <> 0
    System::Call '*$1(p .r2, p .r3)'
    System::Call 'kernel32::CloseHandle(p r2)'
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  System::Free $0
  System::Free $1
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $0 becomes 0 where FILE cannot be written (it is a running program's).
!macro DemosCheckFree FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $2 "${FILE}" a
    ${If} ${Errors}
      StrCpy $0 0
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
!macroend

; Whether every program file of the installation can be written (none is
; a running program's): $0 is 1 or 0.
Function un.DemosProgramsFree
  Push $2
  StrCpy $0 1
  !insertmacro DemosCheckFree "$INSTDIR\bin\swirl.exe"
  !insertmacro DemosCheckFree "$INSTDIR\bin\worms.exe"
  !insertmacro DemosCheckFree "$INSTDIR\bin\Swirl.scr"
  !insertmacro DemosCheckFree "$INSTDIR\bin\Worms.scr"
  !insertmacro DemosCheckFree "$SYSDIR\Swirl.scr"
  !insertmacro DemosCheckFree "$SYSDIR\Worms.scr"
  Pop $2
FunctionEnd

Function un.DemosEndRunningDemos
  Push $0
  Push $1
  Push $2
  ; Every demo window told the session ends, for up to 10 s.
  ${ForEach} $1 1 100 + 1
    FindWindow $0 "DemoWindow"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    ; WM_ENDSESSION with wParam TRUE; a demo that does not answer within
    ; 5 s is not waited for.
    System::Call 'user32::SendMessageTimeoutW(p r0, i 0x16, p 1, p 0, i 2, i 5000, *p .r2)'
    Sleep 100
  ${Next}
  ; Then their files, freed once the processes have gone.
  ${ForEach} $1 1 100 + 1
    Call un.DemosProgramsFree
    ${If} $0 = 1
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "Swirl or worms (or its screen saver) is still running and could not be ended: close it and uninstall again." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "${DEMOS_VENDOR_KEY}"
  ; Run in place ("Uninstall.exe _?=folder", as an upgrade's installer
  ; does), the uninstaller is left to whoever called it.
  ${If} $EXEDIR != $INSTDIR
    Call un.DemosForgetRestartDeletes
    Call un.DemosDeleteSelfOnceEnded
  ${EndIf}
FunctionEnd
