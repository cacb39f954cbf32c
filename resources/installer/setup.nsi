; Zorvi installer. makensis -DVERSION=x.y.z -DEXE=path -DOUT=path setup.nsi
; "/S" installs silently; "/D=DIR" (unquoted, last) chooses the folder.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !define VERSION "1.7.1"
!endif
!ifndef EXE
  !error "EXE must name zorvi.exe"
!endif
!ifndef OUT
  !define OUT "Zorvi-Setup-${VERSION}.exe"
!endif

Name "Zorvi ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Zorvi"
InstallDirRegKey HKCU "Software\Zorvi" "InstallDir"
ShowInstDetails nevershow

VIProductVersion "${VERSION}.171"
VIAddVersionKey "ProductName" "Zorvi"
VIAddVersionKey "FileDescription" "Zorvi setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Zorvi"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zorvi"
  SetOutPath "$INSTDIR"
  ; A running copy holds the exe open: ask it to close first is the
  ; updater's job; here the file is simply replaced on the next start.
  File "/oname=zorvi.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Zorvi" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi" "DisplayName" "Zorvi"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi" "DisplayIcon" "$INSTDIR\zorvi.exe"
  WriteRegDWORD HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi" "NoModify" 1
  CreateDirectory "$SMPROGRAMS\Zorvi"
  CreateShortCut "$SMPROGRAMS\Zorvi\Zorvi.lnk" "$INSTDIR\zorvi.exe"
  CreateShortCut "$DESKTOP\Zorvi.lnk" "$INSTDIR\zorvi.exe"
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\zorvi.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Zorvi\Zorvi.lnk"
  RMDir "$SMPROGRAMS\Zorvi"
  Delete "$DESKTOP\Zorvi.lnk"
  DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi"
  DeleteRegValue HKCU "Software\Zorvi" "InstallDir"
  ; The user's data folder and the Run value are left as they are: the
  ; history belongs to the user, not to this copy of the program.
SectionEnd
