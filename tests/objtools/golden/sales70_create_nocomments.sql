CREATE RULE [dbo].[rlNotNegative] AS @value >= 0
GO
CREATE DEFAULT [dbo].[dfZero] AS 0
GO
CREATE DEFAULT [sales].[dfToday] AS getdate()
GO
EXEC sp_addtype N'Phone', N'varchar(24)', N'null'

GO
EXEC sp_addtype N'Amount', N'money', N'not null'
EXEC sp_bindrule N'[dbo].[rlNotNegative]', N'[Amount]'
EXEC sp_bindefault N'[dbo].[dfZero]', N'[Amount]'

GO
CREATE TABLE [dbo].[Customers]
(
[CustomerID]                        INT IDENTITY(1,1) NOT NULL,
[Name]                              VARCHAR(60) NOT NULL,
[City]                              VARCHAR(40),
[Country]                           VARCHAR(40) CONSTRAINT [DF_Customers_Country] DEFAULT ('USA'),
[Phone]                             [Phone],
CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ( [CustomerID] )
);

GO

CREATE TABLE [sales].[Customers]
(
[CustomerID]                        INT NOT NULL,
[Note]                              TEXT
);

GO

CREATE TABLE [dbo].[Indices]
(
[Month]                             SMALLDATETIME NOT NULL,
[PriceIndex]                        DECIMAL(9, 3) NOT NULL,
CONSTRAINT [PK_Indices] PRIMARY KEY CLUSTERED ( [Month] )
);

GO

CREATE TABLE [dbo].[OrderLines]
(
[OrderID]                           INT NOT NULL,
[LineNo]                            SMALLINT NOT NULL,
[ProductID]                         INT NOT NULL,
[Quantity]                          INT NOT NULL,
[UnitPrice]                         [Amount] NOT NULL,
CONSTRAINT [CK_OrderLines_Quantity] CHECK ([Quantity] > 0),
CONSTRAINT [PK_OrderLines] PRIMARY KEY CLUSTERED ( [OrderID],[LineNo] )
);

GO

CREATE TABLE [dbo].[Orders]
(
[OrderID]                           INT IDENTITY(1,1) NOT NULL,
[CustomerID]                        INT NOT NULL,
[OrderDate]                         DATETIME CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()) NOT NULL,
[Total]                             MONEY NOT NULL,
CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] )
);

GO

CREATE TABLE [dbo].[Products]
(
[ProductID]                         INT IDENTITY(1,1) NOT NULL,
[Title]                             NVARCHAR(80) NOT NULL,
[Price]                             [Amount] NOT NULL,
[Discontinued]                      BIT CONSTRAINT [DF_Products_Discontinued] DEFAULT (0) NOT NULL,
CONSTRAINT [PK_Products] PRIMARY KEY CLUSTERED ( [ProductID] ),
CONSTRAINT [UQ_Products_Title] UNIQUE NONCLUSTERED([Title] )
);

GO

/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Orders] FOREIGN KEY( [OrderID] )
    REFERENCES [dbo].[Orders] ( [OrderID] );
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Products] FOREIGN KEY( [ProductID] )
    REFERENCES [dbo].[Products] ( [ProductID] );

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Orders]
    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY( [CustomerID] )
    REFERENCES [dbo].[Customers] ( [CustomerID] );

GO
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [sales].[AddOrder] 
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

CREATE PROCEDURE [dbo].[GetCustomerOrders] 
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

CREATE PROCEDURE [dbo].[dtsLoadOrders] 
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

CREATE PROCEDURE [dbo].[dt_verstamp006] 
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

CREATE PROCEDURE [dbo].[dt_getpropertiesbyid] 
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

CREATE VIEW vCustomerOrders
AS
SELECT c.Name, o.OrderID, o.OrderDate, o.Total
FROM Customers c JOIN Orders o ON o.CustomerID = c.CustomerID
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW sales.OpenOrders
AS
SELECT OrderID, CustomerID FROM dbo.Orders WHERE Total = 0
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.dt_getpropertiesbyid @id int, @property varchar(64)
AS
SELECT @id, @property
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.dt_verstamp006
AS
SELECT 7000
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dtsLoadOrders
AS
SELECT COUNT(*) FROM Orders
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE GetCustomerOrders @CustomerID int
AS
SELECT OrderID, OrderDate, Total FROM Orders WHERE CustomerID = @CustomerID -- newest first
ORDER BY OrderDate DESC
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE sales.AddOrder @CustomerID int, @Total money
AS
INSERT dbo.Orders (CustomerID, Total) VALUES (@CustomerID, @Total)
RETURN @@IDENTITY
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trIndices_Check ON dbo.Indices FOR INSERT, UPDATE
AS
IF EXISTS (SELECT * FROM inserted WHERE PriceIndex <= 0) ROLLBACK TRANSACTION

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trOrders_Insert ON dbo.Orders FOR INSERT
AS
UPDATE o SET Total = 0 FROM Orders o JOIN inserted i ON i.OrderID = o.OrderID WHERE o.Total < 0

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trOrders_Delete ON dbo.Orders FOR DELETE
AS
DELETE d FROM OrderLines d JOIN deleted x ON x.OrderID = d.OrderID

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

CREATE NONCLUSTERED INDEX [IX_Customers_City] ON [dbo].[Customers](City )
GO
CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders](CustomerID )
GO
CREATE NONCLUSTERED INDEX [IX_Orders_OrderDate] ON [dbo].[Orders](OrderDate,CustomerID )
GO
CREATE UNIQUE NONCLUSTERED INDEX [IX_sales_Customers] ON [sales].[Customers](CustomerID )
GO
