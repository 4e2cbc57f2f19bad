/******************************************************
  Drop objects  Begin
******************************************************/

if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[tr]]''x]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [O'Brien].[tr]]'x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trEmployees_Salary]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trEmployees_Salary]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[ListEmployees]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[ListEmployees]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[hr].[vStaff]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [hr].[vStaff]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Wide]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Wide]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[hr].[T1 DROP TABLE x]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [hr].[T1 DROP TABLE x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Projects]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Projects]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[hr].[Pay]]Roll''s]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [hr].[Pay]]Roll's]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[hr].[Order ]]Notes]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [hr].[Order ]]Notes]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[hr].[FK ]]''x]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [hr].[T1 DROP TABLE x] DROP CONSTRAINT [FK ]]'x]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[Odd]]Name]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [O'Brien].[Odd]]Name]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Employees]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Employees]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Employees_Departments]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Employees] DROP CONSTRAINT [FK_Employees_Departments]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Projects_Departments]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Projects] DROP CONSTRAINT [FK_Projects_Departments]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Departments]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Departments]
GO
if exists (select * from dbo.systypes where name = N'Rate') exec sp_droptype N'Rate'
GO
if exists (select * from dbo.systypes where name = N'Remark') exec sp_droptype N'Remark'
GO
if exists (select * from dbo.systypes where name = N'Wage') exec sp_droptype N'Wage'
GO
if exists (select * from dbo.systypes where name = N'Headcount') exec sp_droptype N'Headcount'
GO
if exists (select * from dbo.systypes where name = N'PersonName') exec sp_droptype N'PersonName'
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dfNone]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [dbo].[dfNone]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[rlPositive]') and OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [dbo].[rlPositive]
GO

/******************************************************
  Drop objects  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- dbo.rlPositive
----------------------------------------------------
CREATE RULE [dbo].[rlPositive] AS @value > 0
GO

/******************************************************
  Rules  End
******************************************************/

/******************************************************
  Defaults  Begin
******************************************************/

----------------------------------------------------
-- dbo.dfNone
----------------------------------------------------
CREATE DEFAULT [dbo].[dfNone] AS 0
GO

/******************************************************
  Defaults  End
******************************************************/

/******************************************************
  Domains  Begin
******************************************************/

----------------------------------------------------
-- PersonName
----------------------------------------------------
EXEC sp_addtype N'PersonName', N'nvarchar(50)', N'not null'

GO
----------------------------------------------------
-- Headcount
----------------------------------------------------
EXEC sp_addtype N'Headcount', N'int', N'not null'

GO
----------------------------------------------------
-- Wage
----------------------------------------------------
EXEC sp_addtype N'Wage', N'money', N'null'
EXEC sp_bindrule N'[dbo].[rlPositive]', N'[Wage]'
EXEC sp_bindefault N'[dbo].[dfNone]', N'[Wage]'

GO
----------------------------------------------------
-- Remark
----------------------------------------------------
EXEC sp_addtype N'Remark', N'text', N'null'

GO
----------------------------------------------------
-- Rate
----------------------------------------------------
EXEC sp_addtype N'Rate', N'decimal(5, 2)', N'not null'

GO

/******************************************************
  Domains  End
******************************************************/

/******************************************************
  Tables  Begin
******************************************************/

----------------------------------------------------
-- dbo.Departments
----------------------------------------------------
CREATE TABLE [dbo].[Departments]
(
[DeptID]                            SMALLINT NOT NULL,
[Title]                             [PersonName] NOT NULL,
CONSTRAINT [PK_Departments] PRIMARY KEY CLUSTERED ( [DeptID] )
);

GO

----------------------------------------------------
-- dbo.Employees
----------------------------------------------------
CREATE TABLE [dbo].[Employees]
(
[EmployeeID]                        INT IDENTITY(1,1) NOT NULL,
[FullName]                          [PersonName] NOT NULL,
[DeptID]                            SMALLINT NOT NULL,
[Salary]                            MONEY,
[Hired]                             DATETIME,
[Badge]                             VARBINARY(8),
[Rating]                            DECIMAL(4, 1),
CONSTRAINT [PK_Employees] PRIMARY KEY NONCLUSTERED ( [EmployeeID] )
);

GO

----------------------------------------------------
-- O'Brien.Odd]Name
----------------------------------------------------
CREATE TABLE [O'Brien].[Odd]]Name]
(
[Col]]1]                            INT NOT NULL,
[It's]                              VARCHAR(10),
CONSTRAINT [CK ]]'x] CHECK ([Col]]1] > 0),
CONSTRAINT [PK ]]'x] PRIMARY KEY CLUSTERED ( [Col]]1] )
);

GO

----------------------------------------------------
-- hr.Order ]Notes
----------------------------------------------------
CREATE TABLE [hr].[Order ]]Notes]
(
[Line, No]                          INT NOT NULL,
[Unit Price]                        MONEY,
[Note]]]                            VARCHAR(20)
);

GO

----------------------------------------------------
-- hr.Pay]Roll's
----------------------------------------------------
CREATE TABLE [hr].[Pay]]Roll's]
(
[ID]                                INT NOT NULL,
[Name]]x]                           NVARCHAR(40),
[Note's]                            VARCHAR(300),
[Photo]                             VARBINARY(16),
[Hired]                             DATETIME,
[Rate]                              DECIMAL(28, 10),
[Bonus]                             MONEY,
CONSTRAINT [PK_PayRoll] PRIMARY KEY CLUSTERED ( [ID] )
);

GO

----------------------------------------------------
-- dbo.Projects
----------------------------------------------------
CREATE TABLE [dbo].[Projects]
(
[ProjectID]                         INT IDENTITY(100,5) NOT NULL,
[DeptID]                            SMALLINT NOT NULL,
[Code]                              NCHAR(8) NOT NULL,
[Budget]                            DECIMAL(12, 2) CONSTRAINT [DF_Projects_Budget] DEFAULT (0) NOT NULL,
[Hours]                             INT NOT NULL,
[Rate]                              [Rate] NOT NULL,
[Cost]                              AS ([Hours] * [Rate]),
[Note]                              VARCHAR(200),
CONSTRAINT [CK_Projects_Budget] CHECK ([Budget] >= 0),
CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0),
CONSTRAINT [PK_Projects] PRIMARY KEY NONCLUSTERED ( [ProjectID] )
);

GO

----------------------------------------------------
-- hr.T1 DROP TABLE x
----------------------------------------------------
CREATE TABLE [hr].[T1 DROP TABLE x]
(
[x]                                 INT
);

GO

----------------------------------------------------
-- dbo.Wide
----------------------------------------------------
CREATE TABLE [dbo].[Wide]
(
[c01]                               INT NOT NULL,
[c02]                               INT NOT NULL,
[c03]                               INT NOT NULL,
[c04]                               INT NOT NULL,
[c05]                               INT NOT NULL,
[c06]                               INT NOT NULL,
[c07]                               INT NOT NULL,
[c08]                               INT NOT NULL,
[c09]                               INT NOT NULL,
[c10]                               INT NOT NULL,
[c11]                               INT NOT NULL,
[c12]                               INT NOT NULL,
[c13]                               INT NOT NULL,
[c14]                               INT NOT NULL,
[c15]                               INT NOT NULL,
[c16]                               INT NOT NULL,
[AVeryLongColumnNameThatRunsPastTheColumn] INT
);

GO

/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Employees]
    ADD CONSTRAINT [FK_Employees_Departments] FOREIGN KEY( [DeptID] )
    REFERENCES [dbo].[Departments] ( [DeptID] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Projects]
    ADD CONSTRAINT [FK_Projects_Departments] FOREIGN KEY( [DeptID] )
    REFERENCES [dbo].[Departments] ( [DeptID] )
    ON UPDATE NO ACTION
    ON DELETE CASCADE;

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [hr].[T1 DROP TABLE x]
    ADD CONSTRAINT [FK ]]'x] FOREIGN KEY( [x] )
    REFERENCES [O'Brien].[Odd]]Name] ( [Col]]1] )
    ON UPDATE CASCADE
    ON DELETE CASCADE;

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

CREATE PROCEDURE [dbo].[ListEmployees] 
AS 
RETURN
GO

SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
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
-- [hr].[vStaff]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW hr.vStaff
AS
SELECT e.FullName, d.Title FROM dbo.Employees e JOIN dbo.Departments d ON d.DeptID = e.DeptID
GO
SET ANSI_NULLS OFF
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
-- dbo.ListEmployees
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS OFF
GO

ALTER PROCEDURE ListEmployees @DeptID smallint = NULL
AS
-- One line longer than a row of sp_helptext: it comes back cut across rows, and the rows are joined as they come, with no line break added where one row ends and the next begins, so the source reads exactly as it was written, however long its lines are and wherever the server cut them into rows
SELECT EmployeeID, FullName FROM Employees WHERE @DeptID IS NULL OR DeptID = @DeptID
GO
SET ANSI_NULLS OFF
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
-- dbo.Employees->trEmployees_Salary
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trEmployees_Salary ON Employees FOR UPDATE
AS
IF UPDATE(Salary) PRINT 'Salary changed'

GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- O'Brien.Odd]Name->tr]'x
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER [tr]]'x] ON [O'Brien].[Odd]]Name] FOR INSERT
AS
RETURN

GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Triggers  End
******************************************************/

/******************************************************
  Indexes  Begin
******************************************************/

CREATE CLUSTERED INDEX [IX_Employees_DeptID] ON [dbo].[Employees](DeptID )
GO
CREATE UNIQUE CLUSTERED INDEX [UQ_Projects_Code] ON [dbo].[Projects](Code )
GO
CREATE NONCLUSTERED INDEX [IX ]]'x] ON [O'Brien].[Odd]]Name]([It's] )
GO
CREATE NONCLUSTERED INDEX [IX_Projects_Dept] ON [dbo].[Projects](DeptID,Budget DESC )
GO
CREATE NONCLUSTERED INDEX [IX_Wide_All] ON [dbo].[Wide](c01,c02 DESC,c03,c04,c05,c06,c07,c08,c09,c10,c11,c12,c13,c14,c15,c16 DESC )
GO
CREATE UNIQUE NONCLUSTERED INDEX [UX_Projects_Note] ON [dbo].[Projects](Note )
GO

/******************************************************
  Indexes  End
******************************************************/

