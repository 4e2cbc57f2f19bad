CREATE PROCEDURE #_________USERGRANT( @user sysname ) AS 
SET NOCOUNT ON
DECLARE @uid int, @login sysname, @rolename sysname, @objname nvarchar(520), @colname nvarchar(260), @act int, @type int, @i int, @nuser nvarchar(1), @nlogin nvarchar(1), @nrole nvarchar(1)
CREATE TABLE #qq (n int IDENTITY(1, 1), a nvarchar(4000))
SELECT @uid = u.uid, @login = l.loginname FROM sysusers u JOIN master.dbo.syslogins l ON l.sid = u.sid WHERE u.name = @user
IF @uid IS NULL
BEGIN
  RAISERROR ('User not found!', 18, 1)
  GOTO lblerror
END
SELECT @i = 1, @nuser = N''
WHILE @i <= DATALENGTH(@user) / 2
BEGIN
  IF UNICODE(SUBSTRING(@user, @i, 1)) > 127 SELECT @nuser = N'N'
  SELECT @i = @i + 1
END
SELECT @i = 1, @nlogin = N''
WHILE @i <= DATALENGTH(@login) / 2
BEGIN
  IF UNICODE(SUBSTRING(@login, @i, 1)) > 127 SELECT @nlogin = N'N'
  SELECT @i = @i + 1
END
INSERT #qq (a) VALUES (N'EXEC sp_grantdbaccess @loginame= ' + @nlogin + QUOTENAME(@login, '''') + N',@name_in_db=' + @nuser + QUOTENAME(@user, ''''))
INSERT #qq (a) VALUES (N'GO')
DECLARE roles CURSOR LOCAL FAST_FORWARD FOR
SELECT name FROM dbo.sysusers WHERE uid IN (SELECT groupuid FROM dbo.sysmembers WHERE memberuid = @uid) ORDER BY name
OPEN roles
FETCH NEXT FROM roles INTO @rolename
WHILE @@FETCH_STATUS = 0
BEGIN
SELECT @i = 1, @nrole = N''
WHILE @i <= DATALENGTH(@rolename) / 2
BEGIN
  IF UNICODE(SUBSTRING(@rolename, @i, 1)) > 127 SELECT @nrole = N'N'
  SELECT @i = @i + 1
END
  INSERT #qq (a) VALUES (N'EXEC sp_addrolemember @rolename=' + @nrole + QUOTENAME(@rolename, '''') + N', @membername=' + @nuser + QUOTENAME(@user, ''''))
  FETCH NEXT FROM roles INTO @rolename
END
CLOSE roles
DEALLOCATE roles
DECLARE perms CURSOR LOCAL FAST_FORWARD FOR
SELECT QUOTENAME(USER_NAME(o.uid)) + N'.' + QUOTENAME(o.name), CONVERT(nvarchar(260), NULL), p.action, p.protecttype
FROM sysprotects p JOIN sysobjects o ON o.id = p.id
WHERE p.uid = @uid AND NOT (p.action IN (193, 197, 26) AND o.xtype IN ('U', 'V') AND p.columns IS NOT NULL AND (CONVERT(tinyint, SUBSTRING(p.columns, 1, 1)) & 1 = 0 OR EXISTS (SELECT * FROM syscolumns b WHERE b.id = p.id AND CONVERT(tinyint, SUBSTRING(p.columns, b.colid / 8 + 1, 1)) & POWER(2, b.colid % 8) <> 0)))
UNION ALL
SELECT QUOTENAME(USER_NAME(o.uid)) + N'.' + QUOTENAME(o.name), QUOTENAME(c.name), p.action, p.protecttype
FROM sysprotects p JOIN sysobjects o ON o.id = p.id JOIN syscolumns c ON c.id = p.id
WHERE p.uid = @uid AND p.action IN (193, 197, 26) AND o.xtype IN ('U', 'V') AND p.columns IS NOT NULL AND (CONVERT(tinyint, SUBSTRING(p.columns, 1, 1)) & 1 = 0 OR EXISTS (SELECT * FROM syscolumns b WHERE b.id = p.id AND CONVERT(tinyint, SUBSTRING(p.columns, b.colid / 8 + 1, 1)) & POWER(2, b.colid % 8) <> 0)) AND (CONVERT(tinyint, SUBSTRING(p.columns, 1, 1)) & 1 = 0 AND CONVERT(tinyint, SUBSTRING(p.columns, c.colid / 8 + 1, 1)) & POWER(2, c.colid % 8) <> 0 OR CONVERT(tinyint, SUBSTRING(p.columns, 1, 1)) & 1 = 1 AND CONVERT(tinyint, SUBSTRING(p.columns, c.colid / 8 + 1, 1)) & POWER(2, c.colid % 8) = 0)
ORDER BY 1, 2, 3, 4
OPEN perms
FETCH NEXT FROM perms INTO @objname, @colname, @act, @type
WHILE @@FETCH_STATUS = 0
BEGIN
  INSERT #qq (a) VALUES (CASE WHEN @type IN (204, 205) THEN N'GRANT ' WHEN @type = 206 THEN N'DENY ' END
    + CASE @act WHEN 193 THEN N' SELECT ' WHEN 195 THEN N' INSERT ' WHEN 197 THEN N' UPDATE ' WHEN 196 THEN N' DELETE ' WHEN 224 THEN N' EXECUTE ' WHEN 26 THEN N' REFERENCES ' END
    + N'ON ' + @objname + ISNULL(N' (' + @colname + N')', N'') + N' TO ' + QUOTENAME(@user)
    + CASE WHEN @type = 204 THEN N' WITH GRANT OPTION' ELSE N'' END)
  FETCH NEXT FROM perms INTO @objname, @colname, @act, @type
END
CLOSE perms
DEALLOCATE perms
INSERT #qq (a) VALUES (N'GO')
SELECT a FROM #qq ORDER BY n
lblerror:
DROP TABLE #qq
