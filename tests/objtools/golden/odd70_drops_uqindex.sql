/******************************************************
  Drop objects  Begin
******************************************************/

if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[T1 DROP TABLE x]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [O'Brien].[T1 DROP TABLE x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[P1 DROP TABLE x]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [O'Brien].[P1 DROP TABLE x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[v.dot]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [a]]b].[v.dot]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[T1 DROP TABLE x]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [a]]b].[T1 DROP TABLE x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Stamped]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Stamped]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[FK''x]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [a]]b].[T1 DROP TABLE x] DROP CONSTRAINT [FK'x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[a.b]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [O'Brien].[a.b]
GO
if exists (select * from dbo.systypes where name = N'Dom''x') exec sp_droptype N'Dom''x'
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[T1 DROP TABLE x]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [dbo].[T1 DROP TABLE x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[rl]]x]') and OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [O'Brien].[rl]]x]
GO

/******************************************************
  Drop objects  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- O'Brien.rl]x
----------------------------------------------------
CREATE RULE [O'Brien].[rl]]x] AS @v > 0
GO

/******************************************************
  Rules  End
******************************************************/

/******************************************************
  Defaults  Begin
******************************************************/

----------------------------------------------------
-- dbo.T1 DROP TABLE x
----------------------------------------------------
CREATE DEFAULT [dbo].[T1 DROP TABLE x] AS 'it''s'
GO

/******************************************************
  Defaults  End
******************************************************/

/******************************************************
  Domains  Begin
******************************************************/

----------------------------------------------------
-- Dom'x
----------------------------------------------------
EXEC sp_addtype N'Dom''x', N'varchar(10)', N'not null'
EXEC sp_bindrule N'[O''Brien].[rl]]x]', N'[Dom''x]'

GO

/******************************************************
  Domains  End
******************************************************/

/******************************************************
  Tables  Begin
******************************************************/

----------------------------------------------------
-- a.b
----------------------------------------------------
CREATE TABLE [O'Brien].[a.b]
(
[c]]1]                              INT NOT NULL,
[it's]                              VARCHAR(10),
CONSTRAINT [PK a.b] PRIMARY KEY CLUSTERED ( [c]]1] )
);

GO

----------------------------------------------------
-- Stamped
----------------------------------------------------
CREATE TABLE [dbo].[Stamped]
(
[ID]                                INT IDENTITY(1,1) NOT NULL,
[Qty]                               INT NOT NULL,
[Twice]                             AS ([Qty] * 2),
[Ver]                               TIMESTAMP NOT NULL,
[Note]                              VARCHAR(20)
);

GO

----------------------------------------------------
-- T1 DROP TABLE x
----------------------------------------------------
CREATE TABLE [a]]b].[T1 DROP TABLE x]
(
[ref]                               INT
);

GO

/*-------- Foreign Keys-----------------*/
ALTER TABLE [a]]b].[T1 DROP TABLE x]
    ADD CONSTRAINT [FK'x] FOREIGN KEY( [ref] )
    REFERENCES [O'Brien].[a.b] ( [c]]1] );

GO

/******************************************************
  Tables  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS OFF
GO

CREATE PROCEDURE [O'Brien].[P1 DROP TABLE x] 
AS 
RETURN
GO

SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  User functions  Begin
******************************************************/


/******************************************************
  User functions  End
******************************************************/

/******************************************************
  Views  Begin
******************************************************/

----------------------------------------------------
-- [a]]b].[v.dot]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW [a]]b].[v.dot]
WITH SCHEMABINDING
AS
    SELECT [c]]1], [it's] FROM [O'Brien].[a.b]   
GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
GO


/******************************************************
  Views  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

----------------------------------------------------
-- O'Brien.P1 DROP TABLE x
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS OFF
GO

/* create the rows */
ALTER PROCEDURE [O'Brien].[P1 DROP TABLE x] AS
SELECT 'a string literal that runs on and on past the end of a row of sp_helptext, so the server cuts it in the middle of the quotes, and the script must keep it whole: not one line break may be put in where the server cut the row, or the literal changes and the procedure with it' AS it
GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  Triggers  Begin
******************************************************/

----------------------------------------------------
-- a.b->T1 DROP TABLE x
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER [T1 DROP TABLE x] ON [O'Brien].[a.b] FOR INSERT
AS
RETURN

GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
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

CREATE UNIQUE CLUSTERED INDEX [IXv]]clustered] ON [a]]b].[v.dot]([c]]1] )
GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
GO

CREATE NONCLUSTERED INDEX [ IX lead] ON [O'Brien].[a.b]([it's] )
GO
CREATE NONCLUSTERED INDEX [IX]]x] ON [O'Brien].[a.b]([it's],[c]]1] )
GO
SET ANSI_NULLS ON
SET ANSI_PADDING ON
SET ANSI_WARNINGS ON
SET ARITHABORT ON
SET CONCAT_NULL_YIELDS_NULL ON
SET QUOTED_IDENTIFIER ON
SET NUMERIC_ROUNDABORT OFF
GO

CREATE NONCLUSTERED INDEX [IXv nonclustered] ON [a]]b].[v.dot]([it's] )
GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER ON
GO


/******************************************************
  Indexes  End
******************************************************/

