/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- r]'  GO
----------------------------------------------------
DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_addrole @rolename=''r]'''''+CHAR(13)+CHAR(10)+N'GO''' EXEC (@line1)
GO

----------------------------------------------------
-- a]b
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'a]b',@name_in_db='a]b'
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\O''Brien',@name_in_db='O''Brien'
GO

----------------------------------------------------
-- x  GO  y
----------------------------------------------------
DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_grantdbaccess @loginame= ''x'''''+CHAR(13)+CHAR(10)+N'GO'',@name_in_db=''x'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'y''' EXEC (@line1)
GO

----------------------------------------------------
-- 利用者
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= N'DOM\利用者',@name_in_db=N'利用者'
GO


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Insert data   Begin
******************************************************/

-- The rows are loaded with the foreign keys, checks and triggers of their tables switched off, so that no row waits for
-- its parent and no trigger changes a copied value; they are switched on again after the last table.
SET ANSI_NULLS ON
SET ANSI_PADDING ON
SET ANSI_WARNINGS ON
SET ARITHABORT ON
SET CONCAT_NULL_YIELDS_NULL ON
SET QUOTED_IDENTIFIER ON
SET NUMERIC_ROUNDABORT OFF
GO

ALTER TABLE [O'Brien].[a.b] NOCHECK CONSTRAINT ALL
ALTER TABLE [O'Brien].[a.b] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Stamped] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Stamped] DISABLE TRIGGER ALL
ALTER TABLE [a]]b].[T1 DROP TABLE x] NOCHECK CONSTRAINT ALL
ALTER TABLE [a]]b].[T1 DROP TABLE x] DISABLE TRIGGER ALL
GO

-----------------------------------------------------------
--Insert data into O'Brien.a.b
-----------------------------------------------------------
IF(	IDENT_INCR( '[O''Brien].[a.b]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[a.b]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[a.b] ON
IF(	IDENT_INCR( '[O''Brien].[a.b]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[a.b]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[a.b] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Stamped
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Stamped]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Stamped]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Stamped] ON
INSERT INTO [dbo].[Stamped] ([ID],[Qty],[Note]) VALUES('1','5',N'it''s')
INSERT INTO [dbo].[Stamped] ([ID],[Qty],[Note]) VALUES('2','7',NULL)
IF(	IDENT_INCR( '[dbo].[Stamped]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Stamped]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Stamped] OFF
GO

-----------------------------------------------------------
--Insert data into a]b.T1 DROP TABLE x
-----------------------------------------------------------
IF(	IDENT_INCR( '[a]]b].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[a]]b].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [a]]b].[T1 DROP TABLE x] ON
IF(	IDENT_INCR( '[a]]b].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[a]]b].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [a]]b].[T1 DROP TABLE x] OFF
GO

ALTER TABLE [O'Brien].[a.b] CHECK CONSTRAINT ALL
ALTER TABLE [O'Brien].[a.b] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Stamped] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Stamped] ENABLE TRIGGER ALL
ALTER TABLE [a]]b].[T1 DROP TABLE x] CHECK CONSTRAINT ALL
ALTER TABLE [a]]b].[T1 DROP TABLE x] ENABLE TRIGGER ALL
GO

/******************************************************
  Insert data  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- r]'  GO
----------------------------------------------------
DECLARE @line1 nvarchar(4000) SET @line1 = N'GRANT  SELECT ON [a]]b].[v.dot] TO [r]]'''+CHAR(13)+CHAR(10)+N'GO]' EXEC (@line1)
DECLARE @line2 nvarchar(4000) SET @line2 = N'GRANT  SELECT ON [O''Brien].[a.b] ([c]]1]) TO [r]]'''+CHAR(13)+CHAR(10)+N'GO]' EXEC (@line2)
GO

----------------------------------------------------
-- a]b
----------------------------------------------------
DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_addrolemember @rolename=''r]'''''+CHAR(13)+CHAR(10)+N'GO'', @membername=''a]b''' EXEC (@line1)
GRANT  UPDATE ON [a]]b].[T1 DROP TABLE x] ([ref]) TO [a]]b]
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
GRANT  REFERENCES ON [O'Brien].[a.b] TO [O'Brien]
GO

----------------------------------------------------
-- x  GO  y
----------------------------------------------------
DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_addrolemember @rolename=''r]'''''+CHAR(13)+CHAR(10)+N'GO'', @membername=''x'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'y''' EXEC (@line1)
DECLARE @line2 nvarchar(4000) SET @line2 = N'GRANT  EXECUTE ON [O''Brien].[P1 DROP TABLE x] TO [x'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'y]' EXEC (@line2)
GO

----------------------------------------------------
-- 利用者
----------------------------------------------------
GRANT  SELECT ON [O'Brien].[a.b] TO [利用者]
GO


/******************************************************
  Users/Roles grants  End
******************************************************/

