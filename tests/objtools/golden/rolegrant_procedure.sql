CREATE PROCEDURE #_________ROLEGRANT( @rolename sysname ) AS 
SET NOCOUNT ON
DECLARE @uid int, @isapp bit, @objname nvarchar(520), @colname nvarchar(260), @act int, @type int, @i int, @nrole nvarchar(1)
SELECT @uid = uid, @isapp = CONVERT(bit, isapprole) FROM sysusers WHERE name = @rolename AND issqlrole = 1
IF @uid IS NULL
BEGIN
  RAISERROR ('Role not found', 18, 1)
  GOTO lblerror
END
CREATE TABLE #qq (n int IDENTITY(1, 1), a nvarchar(4000))
SELECT @i = 1, @nrole = N''
WHILE @i <= DATALENGTH(@rolename) / 2
BEGIN
  IF UNICODE(SUBSTRING(@rolename, @i, 1)) > 127 SELECT @nrole = N'N'
  SELECT @i = @i + 1
END
IF @isapp = 0 INSERT #qq (a) VALUES (N'EXEC sp_addrole @rolename=' + @nrole + QUOTENAME(@rolename, ''''))
IF @isapp = 1 INSERT #qq (a) VALUES (N'EXEC sp_addapprole @rolename=' + @nrole + QUOTENAME(@rolename, '''') + N', @password= {password}')
INSERT #qq (a) VALUES (N'GO')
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
    + N'ON ' + @objname + ISNULL(N' (' + @colname + N')', N'') + N' TO ' + QUOTENAME(@rolename)
    + CASE WHEN @type = 204 THEN N' WITH GRANT OPTION' ELSE N'' END)
  FETCH NEXT FROM perms INTO @objname, @colname, @act, @type
END
CLOSE perms
DEALLOCATE perms
INSERT #qq (a) VALUES (N'GO')
SELECT a FROM #qq ORDER BY n
DROP TABLE #qq
lblerror:
