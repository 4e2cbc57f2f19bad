/******************************************************
  Drop objects  Begin
******************************************************/

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trvBranches_Insert]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trvBranches_Insert]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trBranches_Stamp]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trBranches_Stamp]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[AddBranch]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[AddBranch]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[ListBranches]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[ListBranches]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vRegionCodes]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [dbo].[vRegionCodes]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vAllBranches]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [dbo].[vAllBranches]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnBranchCount') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnBranchCount
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vBranches]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [dbo].[vBranches]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Branches]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Branches]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnAddTax') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnAddTax
GO
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnTax') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnTax
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Branches_Regions]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Branches] DROP CONSTRAINT [FK_Branches_Regions]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Branches_RegionName]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Branches] DROP CONSTRAINT [FK_Branches_RegionName]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Regions]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Regions]
GO
if exists (select * from dbo.systypes where name = N'Price') exec sp_droptype N'Price'
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[rlPrice]') and OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [dbo].[rlPrice]
GO

/******************************************************
  Drop objects  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- dbo.rlPrice
----------------------------------------------------
CREATE RULE [dbo].[rlPrice] AS @value >= 0
GO

/******************************************************
  Rules  End
******************************************************/

/******************************************************
  Defaults  Begin
******************************************************/


/******************************************************
  Defaults  End
******************************************************/

/******************************************************
  Domains  Begin
******************************************************/

----------------------------------------------------
-- Price
----------------------------------------------------
EXEC sp_addtype N'Price', N'money', N'not null'
EXEC sp_bindrule N'[dbo].[rlPrice]', N'[Price]'

GO

/******************************************************
  Domains  End
******************************************************/

/******************************************************
  Tables  Begin
******************************************************/

----------------------------------------------------
-- dbo.Branches
----------------------------------------------------
CREATE TABLE [dbo].[Branches]
(
[BranchID]                          INT IDENTITY(10,10) NOT NULL,
[RegionCode]                        CHAR(3) NOT NULL,
[RegionName]                        VARCHAR(40),
[Title]                             VARCHAR(40) NOT NULL,
[Price]                             [Price] NOT NULL,
[Note]                              VARCHAR(40),
CONSTRAINT [CK_Branches_Title] CHECK ([Title] <> ''),
CONSTRAINT [PK_Branches] PRIMARY KEY CLUSTERED ( [BranchID] )
);

GO

----------------------------------------------------
-- dbo.Regions
----------------------------------------------------
CREATE TABLE [dbo].[Regions]
(
[RegionID]                          INT IDENTITY(1,1) NOT NULL,
[Code]                              CHAR(3) NOT NULL,
[Name]                              VARCHAR(40) NOT NULL,
[Area]                              FLOAT,
[Share]                             REAL,
CONSTRAINT [PK_Regions] PRIMARY KEY CLUSTERED ( [RegionID] ),
CONSTRAINT [UQ_Regions_Name] UNIQUE NONCLUSTERED([Name] )
);

GO

CREATE UNIQUE NONCLUSTERED INDEX [UX_Regions_Code] ON [dbo].[Regions](Code )
GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Branches]
    ADD CONSTRAINT [FK_Branches_Regions] FOREIGN KEY( [RegionCode] )
    REFERENCES [dbo].[Regions] ( [Code] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;
ALTER TABLE [dbo].[Branches]
    ADD CONSTRAINT [FK_Branches_RegionName] FOREIGN KEY( [RegionName] )
    REFERENCES [dbo].[Regions] ( [Name] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;

GO

/******************************************************
  Tables  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[ListBranches] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[AddBranch] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  User functions  Begin
******************************************************/

----------------------------------------------------
-- dbo.fnTax
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION dbo.fnTax (@Price money)
RETURNS money
WITH SCHEMABINDING
AS
BEGIN
  RETURN @Price / 10
END
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

ALTER TABLE [dbo].[Branches] ADD [Tax] AS ([dbo].[fnTax]([Price]))
GO
ALTER TABLE [dbo].[Branches] ADD CONSTRAINT [CK_Branches_Tax] CHECK ([dbo].[fnTax]([Price]) >= 0)
GO
----------------------------------------------------
-- dbo.fnAddTax
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION dbo.fnAddTax (@Price money)
RETURNS money
AS
BEGIN
  RETURN @Price + dbo.fnTax(@Price)
END
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  User functions  End
******************************************************/

/******************************************************
  Views  Begin
******************************************************/

----------------------------------------------------
-- [dbo].[vBranches]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW dbo.vBranches
AS
SELECT BranchID, RegionCode, Title, Price FROM dbo.Branches
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.fnBranchCount
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION dbo.fnBranchCount ()
RETURNS int
AS
BEGIN
  RETURN (SELECT COUNT(*) FROM dbo.vBranches)
END
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- [dbo].[vAllBranches]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW dbo.vAllBranches
AS
SELECT b.BranchID, b.Title, dbo.fnTax(b.Price) AS Tax, dbo.fnBranchCount() AS Branches FROM dbo.vBranches b
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- [dbo].[vRegionCodes]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW dbo.vRegionCodes
WITH SCHEMABINDING
AS
SELECT RegionID, Code FROM dbo.Regions
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Views  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

----------------------------------------------------
-- dbo.ListBranches
----------------------------------------------------
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.ListBranches
AS
SELECT Title, "Tax" AS Label FROM dbo.vAllBranches
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.AddBranch
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.AddBranch @Title varchar(40)
AS
INSERT "dbo"."vBranches" (RegionCode, Title, Price) VALUES ('NTH', @Title, 0)
EXEC dbo.ListBranches
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  Triggers  Begin
******************************************************/

----------------------------------------------------
-- dbo.Branches->trBranches_Stamp
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trBranches_Stamp ON dbo.Branches FOR INSERT
AS
UPDATE b SET Note = 'new' FROM dbo.Branches b JOIN inserted i ON i.BranchID = b.BranchID

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.vBranches->trvBranches_Insert
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trvBranches_Insert ON dbo.vBranches INSTEAD OF INSERT
AS
INSERT dbo.Branches (RegionCode, Title, Price) SELECT RegionCode, Title, Price FROM inserted

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Triggers  End
******************************************************/

/******************************************************
  Indexes  Begin
******************************************************/

SET ANSI_NULLS ON
SET ANSI_PADDING ON
SET ANSI_WARNINGS ON
SET ARITHABORT ON
SET CONCAT_NULL_YIELDS_NULL ON
SET QUOTED_IDENTIFIER ON
SET NUMERIC_ROUNDABORT OFF
GO

CREATE UNIQUE CLUSTERED INDEX [IXv_RegionCodes] ON [dbo].[vRegionCodes](RegionID )
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET ANSI_NULLS ON
SET ANSI_PADDING ON
SET ANSI_WARNINGS ON
SET ARITHABORT ON
SET CONCAT_NULL_YIELDS_NULL ON
SET QUOTED_IDENTIFIER ON
SET NUMERIC_ROUNDABORT OFF
GO

CREATE NONCLUSTERED INDEX [IXv_RegionCodes_Code] ON [dbo].[vRegionCodes](Code )
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Indexes  End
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

ALTER TABLE [dbo].[Branches] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Branches] DISABLE TRIGGER ALL
ALTER TABLE [dbo].[Regions] NOCHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Regions] DISABLE TRIGGER ALL
GO

-----------------------------------------------------------
--Insert data into dbo.Branches
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Branches]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Branches]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Branches] ON
INSERT INTO [dbo].[Branches] ([BranchID],[RegionCode],[RegionName],[Title],[Price],[Note]) VALUES('10',N'NTH',N'North',N'Corner Shop','10.0000',N'opened in 1999')
INSERT INTO [dbo].[Branches] ([BranchID],[RegionCode],[RegionName],[Title],[Price],[Note]) VALUES('30',N'WST',NULL,N'Far Shop','20.0000',NULL)
IF(	IDENT_INCR( '[dbo].[Branches]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Branches]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Branches] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Regions
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Regions]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Regions]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Regions] ON
INSERT INTO [dbo].[Regions] ([RegionID],[Code],[Name],[Area],[Share]) VALUES('1',N'NTH',N'North','3.141592653589793','0.1')
INSERT INTO [dbo].[Regions] ([RegionID],[Code],[Name],[Area],[Share]) VALUES('2',N'STH',N'South','2.718281828459045','0.25')
INSERT INTO [dbo].[Regions] ([RegionID],[Code],[Name],[Area],[Share]) VALUES('5',N'WST',N'West',NULL,NULL)
IF(	IDENT_INCR( '[dbo].[Regions]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Regions]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Regions] OFF
GO

ALTER TABLE [dbo].[Branches] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Branches] ENABLE TRIGGER ALL
ALTER TABLE [dbo].[Regions] CHECK CONSTRAINT ALL
ALTER TABLE [dbo].[Regions] ENABLE TRIGGER ALL
GO

/******************************************************
  Insert data  End
******************************************************/

