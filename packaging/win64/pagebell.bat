@ECHO OFF
REM pagebell.bat - an event for the BBS host to run after the sysop turns
REM the page bell on or off, or a task of the Task Scheduler.
REM
REM It writes the notices C:\BBS\TEXT\PAGE.ANS and C:\BBS\TEXT\PAGE.BBS
REM from the status record C:\BBS\STATUS.DAT, and adds any report to
REM C:\BBS\GONGWISE.LOG, cmd's own complaint included when the program
REM cannot be started. The program is C:\GONGWISE\GONGWISE.EXE, the
REM archive's folder unpacked as C:\GONGWISE; change the names to your
REM BBS's. A notice base name carries no extension.
REM
REM Gongwise never sets an error level, and a successful run prints
REM nothing: an empty log means every run went well.
CD /D C:\BBS
C:\GONGWISE\GONGWISE.EXE STATUS.DAT TEXT\PAGE >> GONGWISE.LOG 2>&1
